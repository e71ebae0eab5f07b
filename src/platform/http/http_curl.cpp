#include "platform/http/http.h"

#include "platform/curl/curl_handles.h"
#include "runtime/text.h"

namespace http {
namespace {

// libcurl calls this for every piece received; returning another count than it was given would
// abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* answer) {
    static_cast<std::string*>(answer)->append(data, size * count);
    return size * count;
}

}  // namespace

rt::Result<std::string> postForm(std::string_view address, std::string_view body, const Timeouts& timeouts) {
    try {
        if (!curl::ready()) return rt::fail("libcurl cannot start");
        curl::Easy h(curl_easy_init());
        if (!h) return rt::fail("libcurl cannot start");
        const std::string url = rt::toUtf8(address), payload = rt::toUtf8(body);
        // The one header; libcurl's own "Accept" and "Expect" are left out.
        curl::List headers;
        for (const char* line : {"Content-Type: application/x-www-form-urlencoded", "Accept:", "Expect:"})
            if (!curl::append(headers, line)) return rt::fail("the header cannot be set");
        std::string answer;
        CURL* c = h.get();
        bool set =
            curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_POST, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size())) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.c_str()) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count())) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.stall.count())) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.whole.count())) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer) == CURLE_OK;
        if (!set) return rt::fail("the request cannot be set up");
        if (const CURLcode rc = curl_easy_perform(c); rc != CURLE_OK) return rt::fail(curl_easy_strerror(rc));
        // A byte-order mark (an answer saved by an editor that writes one) is no character of the text.
        constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
        return rt::fromUtf8(std::string_view(answer).substr(answer.starts_with(kByteOrderMark) ? 3 : 0));
    } catch (const std::exception& e) {
        return rt::fail(e.what());
    }
}

}  // namespace http
