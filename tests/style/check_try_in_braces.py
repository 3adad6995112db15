#!/usr/bin/env python3
"""Fails when TRY is used inside a braced initializer.

g++ does not destroy the members an aggregate has already built when a
statement expression returns from inside its initializer, so `T{TRY(a),
TRY(b)}` leaks whatever `a` made once `b` fails. Read into locals first.

Usage: check_try_in_braces.py DIR...   (every .cpp and .hpp below each DIR)
"""
import pathlib
import re
import sys

# Words after which a `{` opens a block rather than an initializer.
BLOCK_WORDS = {"else", "do", "try", "const", "noexcept", "override", "final", "mutable"}


def code_only(text):
    """The text with comments, string and character literals blanked out,
    line breaks kept so that positions still give the right line."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif (m := re.match(r'R"([^(\s]*)\(', text[i:i + 20])) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = ")" + m.group(1) + '"'
            j = text.find(end, i + m.end())
            j = n if j < 0 else j + len(end)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator 1'000
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def opens_block(code, brace):
    """Whether the `{` at `brace` opens a compound statement."""
    j = brace - 1
    while j >= 0 and code[j].isspace():
        j -= 1
    if j < 0:
        return True
    if code[j] in ");{}]:":
        return True
    # A trailing return type: `[&](…) -> T {` or `auto f(…) -> T {`.
    if re.search(r"\)\s*(?:mutable\s*|noexcept\s*)*->[^;{}()]*$", code[:brace]):
        return True
    head = code[max(code.rfind(";", 0, brace), code.rfind("{", 0, brace), code.rfind("}", 0, brace)) + 1 : brace]
    if re.match(r"\s*(template\s*<.*>\s*)?(namespace|struct|class|enum|union|extern)\b", head, re.S):
        return True
    word = re.search(r"[A-Za-z_]\w*$", code[: j + 1])
    return bool(word) and word.group(0) in BLOCK_WORDS


def findings(path):
    code = code_only(path.read_text(encoding="utf-8"))
    stack = []  # (character, is_initializer)
    for m in re.finditer(r"\bTRY\s*\(|[(){}\[\]]", code):
        token = m.group(0)
        if token.startswith("TRY"):
            for bracket, initializer in reversed(stack):
                if bracket == "{" and not initializer:
                    break
                if initializer:
                    yield code.count("\n", 0, m.start()) + 1
                    break
            stack.append(("(", False))
        elif token == "{":
            # `{{` and `{a, {` nest one initializer in another.
            before = code[: m.start()].rstrip()[-1:]
            if stack and stack[-1][0] == "{" and before in "{,":
                stack.append(("{", stack[-1][1]))
            else:
                stack.append(("{", not opens_block(code, m.start())))
        elif token in "([":
            stack.append((token, False))
        elif stack:
            stack.pop()


def main(roots):
    bad = []
    for root in roots:
        for path in sorted(pathlib.Path(root).rglob("*")):
            if path.suffix in (".cpp", ".hpp") and path.is_file():
                bad += [f"{path}:{line}" for line in sorted(set(findings(path)))]
    for place in bad:
        print(f"{place}: TRY inside a braced initializer; read into a local first")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
