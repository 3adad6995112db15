// The HTTP library, as the HTTP client loads it by name, with a record of
// every header line it frees. Only the two functions of header lists are
// defined here; the client finds the others in the real library, which this
// file links and which the loader searches next.

#include "test_support/curl_spy.hpp"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

// Lines appended and not yet freed, by the address of the list's copy.
std::map<const char*, std::string>& appended() {
  static std::map<const char*, std::string> lines;
  return lines;
}

test_support::FreedHeaderLines& freed() {
  static test_support::FreedHeaderLines lines;
  return lines;
}

// The real library's function `name`.
template <typename Function>
Function real(const char* name) {
  static void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  return reinterpret_cast<Function>(::dlsym(library, name));
}

}  // namespace

extern "C" {

curl_slist* curl_slist_append(curl_slist* list, const char* line) {
  static const auto append = real<decltype(&curl_slist_append)>("curl_slist_append");
  curl_slist* appended_to = append(list, line);
  if (appended_to != nullptr) {
    curl_slist* last = appended_to;
    while (last->next != nullptr) last = last->next;
    appended()[last->data] = line;
  }
  return appended_to;
}

void curl_slist_free_all(curl_slist* list) {
  static const auto free_all = real<decltype(&curl_slist_free_all)>("curl_slist_free_all");
  for (const curl_slist* node = list; node != nullptr; node = node->next) {
    const auto found = appended().find(node->data);
    if (found == appended().end()) continue;
    const std::size_t length = found->second.size();
    const bool wiped = std::all_of(node->data, node->data + length, [](char c) { return c == 0; });
    freed().push_back({std::move(found->second), wiped});
    appended().erase(found);
  }
  free_all(list);
}

const test_support::FreedHeaderLines& curl_spy_freed_header_lines() { return freed(); }

}  // extern "C"
