#pragma once

// What the two libcurl layers (platform/http, platform/mail) share: libcurl's global start and
// owners of its handles. Only their .cpp files include it, so no layer above them sees libcurl.

#include <curl/curl.h>

#include <memory>
#include <string>

namespace curl {

// Whether libcurl could be started; it is started once per process, the first time this asks.
inline bool ready() {
    static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return started;
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// Adds a line to a list; false, and the list as it was, when libcurl cannot.
inline bool append(List& list, const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) return false;
    (void)list.release();  // next is the list's head: a new one only for an empty list
    list.reset(next);
    return true;
}

}  // namespace curl
