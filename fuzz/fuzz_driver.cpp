// Drives a fuzz entry point (LLVMFuzzerTestOneInput) without libFuzzer, for
// builds with g++: replays the files named on the command line, and with
// --mutate N also feeds N random mutations of each (byte flips, insertions,
// deletions, truncations, splices of JSON tokens).
// Crashes and sanitizer reports are the findings; the exit status is 0
// otherwise.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::string mutate(std::string input, std::mt19937_64& random) {
  static const char* kTokens[] = {"{", "}", "[", "]", "\"", ",", ":", "null", "-0", "1e999",
                                  "\\u0000", "\\ud800", "18446744073709551616", "\xff", "\xc3"};
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = input.empty() ? 0 : random() % (input.size() + 1);
    switch (random() % 5) {
      case 0:
        if (at < input.size()) input[at] = static_cast<char>(random());
        break;
      case 1:
        input.insert(at, kTokens[random() % std::size(kTokens)]);
        break;
      case 2:
        if (at < input.size()) input.erase(at, 1 + random() % 8);
        break;
      case 3:
        input.resize(at);
        break;
      default:
        if (!input.empty()) input.insert(at, input.substr(random() % input.size(), random() % 64));
    }
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  long rounds = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--mutate" && i + 1 < argc) {
      rounds = std::strtol(argv[++i], nullptr, 10);
    } else {
      files.push_back(arg);
    }
  }
  std::mt19937_64 random(20261212);
  long runs = 0;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
    ++runs;
    for (long r = 0; r < rounds; ++r) {
      const std::string input = mutate(seed, random);
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
      ++runs;
    }
  }
  std::cout << runs << " inputs run\n";
  return 0;
}
