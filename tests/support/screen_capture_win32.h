// Pictures of what the screen shows (the Xvfb display under Wine), for a person
// to look at: a rectangle of the screen copied into a PNG file.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui_test {

// A copy of a rectangle of the screen: RGB, rows top first.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  bool operator==(const ScreenImage&) const = default;
};

// The rectangle r of the screen; empty when r is or the copy fails.
ScreenImage GrabScreen(const RECT& r);
bool SavePng(const ScreenImage& image, const std::wstring& path);

// Writes the rectangle r of the screen as the PNG file at path; false when r is
// empty or the picture could not be taken or written.
bool CaptureScreenPng(const RECT& r, const std::wstring& path);

// The same once the picture there has settled: copies r until two copies in a row
// are alike, calling between() between copies (a short sleep, or a pump of the
// caller's own windows' messages). A picture that still changes after the time-out
// (a caret blinking through every copy) is saved as last copied.
bool CaptureSettledScreenPng(const RECT& r, const std::wstring& path, const std::function<void()>& between,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace ui_test
