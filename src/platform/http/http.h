#pragma once

// A synchronous HTTP form post: one POST to an address with the one header "Content-Type:
// application/x-www-form-urlencoded" and a body, the answer text back. Texts are
// Windows-1252; the address and the body go out in UTF-8 and the answer is read as UTF-8, a
// leading byte-order mark passed over.
// Only http and https addresses are followed; redirections are not. Every wait is bounded:
// a server that cannot be reached, or one that accepts the connection and then goes silent,
// gives up after the time-outs below, so the one program thread is never blocked for ever.

#include "runtime/result.h"

#include <chrono>
#include <string>
#include <string_view>

namespace http {

// Those of the Windows HTTP component the programs were made with: 60 seconds to connect (name
// resolution included), 30 seconds below one byte a second while sending or waiting for the
// answer (measured over libcurl's few-second window, so a silent server is given up after a
// little more). A whole request never takes longer than the sum of the three, so a server
// that trickles its answer is cut off as well.
struct Timeouts {
    std::chrono::milliseconds connect{60000};
    std::chrono::seconds stall{30};
    std::chrono::milliseconds whole{120000};
};

// The answer's body, whatever its status; a failure when the post could not be made (a malformed
// or unsupported address, no connection, a time-out, a broken transfer). Never raises.
rt::Result<std::string> postForm(std::string_view address, std::string_view body, const Timeouts& timeouts = {});

}  // namespace http
