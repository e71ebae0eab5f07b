#pragma once

// The sizes that no text or list built at run time may pass: the evaluator keeps to them, and
// so does every routine an expression can call, checking before it allocates, so that no layout
// line, template or setting can stall or exhaust the program.

#include <cstddef>

namespace rt {

inline constexpr std::size_t kMaxText = 16 * 1024 * 1024;  // bytes of one text
inline constexpr std::size_t kMaxListItems = 1024 * 1024;  // items of one list

// RuntimeError "text too long" when a text of that many bytes would pass kMaxText.
void requireTextSize(std::size_t bytes);
// RuntimeError "list too long" when a list of that many items would pass kMaxListItems.
void requireListSize(std::size_t items);

}  // namespace rt
