// A small logging facade. Code writes trace lines through SV_LOG_* with "{}"
// placeholders; nothing is formatted, and no argument is evaluated, unless a
// sink is installed for that level. The module installs none, so in normal
// use every SV_LOG_* costs one relaxed atomic load and a compare.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace sorvane::log {

enum class Level : uint8_t { kOff = 0, kError = 1, kWarn = 2, kInfo = 3, kDebug = 4, kTrace = 5 };

using Sink = void (*)(Level level, std::string_view message);

namespace detail {
// The most detailed level the installed sink wants; kOff when there is none.
inline std::atomic<uint8_t> enabled_level{0};
inline std::atomic<Sink> sink{nullptr};
}  // namespace detail

inline bool enabled(Level level) {
  return static_cast<uint8_t>(level) <= detail::enabled_level.load(std::memory_order_relaxed);
}

// Installs `sink` for every level up to `max_level`, or removes the sink
// (nullptr or kOff). Meant for start-up and tests: a sink being removed may
// still receive lines from threads that are logging at that moment.
inline void set_sink(Sink sink, Level max_level) {
  if (sink == nullptr) max_level = Level::kOff;
  detail::enabled_level.store(0, std::memory_order_relaxed);
  detail::sink.store(sink, std::memory_order_release);
  detail::enabled_level.store(static_cast<uint8_t>(max_level), std::memory_order_relaxed);
}

// How a value appears in a message. Other types provide
// `void append_log_value(std::string&, const T&)` found by argument-dependent lookup.
inline void append_log_value(std::string& out, std::string_view s) { out.append(s); }
inline void append_log_value(std::string& out, const char* s) { out.append(s); }
inline void append_log_value(std::string& out, const std::string& s) { out.append(s); }
inline void append_log_value(std::string& out, bool b) { out.append(b ? "true" : "false"); }
template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                        !std::is_same_v<T, char> && !std::is_same_v<T, char32_t>,
                                    int> = 0>
void append_log_value(std::string& out, T v) {
  out.append(std::to_string(v));
}

namespace detail {

inline void format_rest(std::string& out, std::string_view fmt) { out.append(fmt); }

template <class First, class... Rest>
void format_rest(std::string& out, std::string_view fmt, const First& first, const Rest&... rest) {
  size_t hole = fmt.find("{}");
  if (hole == std::string_view::npos) {
    out.append(fmt);
    return;
  }
  out.append(fmt.substr(0, hole));
  append_log_value(out, first);
  format_rest(out, fmt.substr(hole + 2), rest...);
}

template <class... Args>
void emit(Level level, std::string_view fmt, const Args&... args) {
  Sink s = sink.load(std::memory_order_acquire);
  if (s == nullptr) return;
  std::string message;
  format_rest(message, fmt, args...);
  s(level, message);
}

}  // namespace detail
}  // namespace sorvane::log

#define SV_LOG(level, ...)                                                        \
  do {                                                                            \
    if (::sorvane::log::enabled(level)) ::sorvane::log::detail::emit(level, __VA_ARGS__); \
  } while (0)
#define SV_LOG_DEBUG(...) SV_LOG(::sorvane::log::Level::kDebug, __VA_ARGS__)
#define SV_LOG_TRACE(...) SV_LOG(::sorvane::log::Level::kTrace, __VA_ARGS__)
