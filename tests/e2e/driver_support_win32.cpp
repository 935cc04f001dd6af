/*
 * Drives the configurator from outside its process, on Windows or under Wine: Start launches it
 * and finds its property sheet among the process's visible top-level windows, and the sheet, its
 * pages and its controls are then worked only through window messages. Reads go through Send,
 * whose long time-out turns a silent program into Fatal, or through TrySend, which just reports
 * failure. Actions that may open a modal box go through Act on a thread of their own, whose shared
 * flag Handled reads. Boxes are any other dialog of the process, read through their static text
 * and answered with OK. Failed checks are counted in a file-wide counter.
 */
#include "tests/e2e/driver_support.h"

#include <commctrl.h>
#include <prsht.h>

#include <cstdio>
#include <thread>

#include "tests/support/screen_capture_win32.h"
#include "tests/support/ui_support_win32.h"

namespace e2e {

namespace {

using ui_test::ClassOf;

// Incremented by Expect and read by Failures; it is a plain int, and Act's threads only send, so
// they never touch it.
int g_failures = 0;

// The standard dialog class, which the sheet and the message boxes share: FindSheet tells the
// sheet by its caption, FindBox by excluding sheet_.
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kSheetCaption[] = L"KV4T Конфигуратор";
// A message box's text is the static control with this id.
constexpr int kBoxTextId = 0xFFFF;
// A device operation blocks the program's window thread; the longest (a
// connection to a converter that does not answer, with its wake-up) takes some
// seconds.
constexpr UINT kSendTimeoutMs = 60000;

// Writes the bytes unchanged, so UTF-8 passes through, and flushes at once so the output is out
// before the scenario goes on.
void Print(FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

// Whether the window or one of its children has a part still to paint.
bool NeedsPaint(HWND window) {
  // The window itself is checked first; the callback sets the flag through the LPARAM and returns
  // FALSE to stop the enumeration at the first child that still has an update region.
  if (GetUpdateRect(window, nullptr, FALSE)) return true;
  bool pending = false;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM found) -> BOOL {
        if (!GetUpdateRect(child, nullptr, FALSE)) return TRUE;
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&pending));
  return pending;
}

// Top-level visible windows of a process.
std::vector<HWND> TopWindows(DWORD process) {
  // Bundles the process id and the result so that one pointer can travel through EnumWindows'
  // LPARAM.
  struct Search {
    DWORD process;
    std::vector<HWND> found;
  } search{process, {}};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // Hidden windows are skipped, so a box that is hidden but not yet destroyed is not found
        // again; Answer counts a hidden box as closed.
        if (owner == s->process && IsWindowVisible(window)) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

std::string Utf8(const std::wstring& text) {
  // A zero length would make the conversion call fail and return 0, so empty text returns early.
  if (text.empty()) return {};
  // The first call, with no buffer, gives the byte count n and the second fills exactly n bytes;
  // with an explicit length no terminating null is counted.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// Only a path that starts with '/' is changed: "/tmp/shots" becomes "Z:\tmp\shots", while "C:/x"
// is returned as it is.
std::wstring WinePath(const std::string& path) {
  std::wstring out = Wide(path);
  if (out.empty() || out[0] != L'/') return out;
  for (wchar_t& c : out)
    if (c == L'/') c = L'\\';
  return L"Z:" + out;
}

void Expect(bool ok, const std::string& what) {
  if (ok) return;
  ++g_failures;
  Print(stderr, "FAILED: " + what);
}

void ExpectEq(const std::wstring& seen, const std::wstring& wanted, const std::string& what) {
  Expect(seen == wanted, what + ": \"" + Utf8(seen) + "\", wanted \"" + Utf8(wanted) + "\"");
}

int Failures() { return g_failures; }

void Note(const std::string& text) { Print(stdout, text); }

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(50ms);
  }
}

Program::Program(std::wstring path, std::wstring shots) : path_(std::move(path)), shots_(std::move(shots)) {}

Program::~Program() {
  if (process_.hProcess) {
    // 99 is the exit code that a kill by the driver leaves.
    if (Running()) TerminateProcess(process_.hProcess, 99);
    // A send to a window of a process that has ended returns at once.
    WaitForSingleObject(process_.hProcess, INFINITE);
  }
  // Joined only after the program has ended: otherwise a thread still inside its send could hold
  // the destructor for up to its five-minute time-out.
  for (std::thread& action : actions_) action.join();
  if (process_.hProcess) {
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
}

void Program::Start(const std::wstring& arguments) {
  // The path is quoted because it may contain spaces; CreateProcessW may write into the command
  // line, so a modifiable local buffer is passed.
  std::wstring line = L"\"" + path_ + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessW(path_.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process_))
    throw Fatal("cannot start " + Utf8(path_) + ": error " + std::to_string(GetLastError()));
  Note("started: " + Utf8(line));
  // The wait also ends when the program exits; sheet_ is then still null, which is fatal too, with
  // no need to wait the full 60 s.
  if (!WaitUntil([&] { return (sheet_ = FindSheet()) != nullptr || !Running(); }, 60s) || !sheet_)
    throw Fatal("the sheet did not appear");
  // Kept so that Idle can test the tab control with IsWindowEnabled, which sends nothing to the
  // program.
  tabs_ = Tabs();
}

HWND Program::FindSheet() {
  for (HWND window : TopWindows(process_.dwProcessId))
    if (ClassOf(window) == kDialogClass && Text(window) == kSheetCaption) return window;
  return nullptr;
}

bool Program::Running() {
  // A zero wait returns WAIT_TIMEOUT only while the process has not ended; before Start the handle
  // is null and the result is false.
  return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

long Program::WaitExit(std::chrono::milliseconds timeout) {
  // A time-out and a failed wait both give -1.
  if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return static_cast<long>(code);
}

bool Program::TrySend(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result,
                      std::chrono::milliseconds timeout) {
  DWORD_PTR answer = 0;
  // A zero return means a time-out or a failure; *result is then left untouched.
  if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL, static_cast<UINT>(timeout.count()),
                           &answer))
    return false;
  if (result) *result = static_cast<LRESULT>(answer);
  return true;
}

LRESULT Program::Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  // Waits up to kSendTimeoutMs, which covers the longest device operation, before the scenario is
  // ended.
  if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL, kSendTimeoutMs, &result))
    throw Fatal("the program did not answer message " + std::to_string(message));
  return static_cast<LRESULT>(result);
}

HWND Program::Page() { return reinterpret_cast<HWND>(Send(sheet_, PSM_GETCURRENTPAGEHWND)); }

int Program::PageIndex() {
  HWND page = Page();
  // -1 when the sheet reports no current page.
  return page ? static_cast<int>(Send(sheet_, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page))) : -1;
}

HWND Program::Tabs() { return reinterpret_cast<HWND>(Send(sheet_, PSM_GETTABCONTROL)); }

std::vector<std::wstring> Program::TabTexts() {
  // TCM_GETITEMW fills a structure whose text buffer lies in the caller: here it
  // must lie in the program, so the structure and the buffer are made there.
  std::vector<std::wstring> texts;
  HWND tabs = Tabs();
  const int count = static_cast<int>(Send(tabs, TCM_GETITEMCOUNT));
  constexpr size_t kChars = 128;
  // One allocation holds the TCITEMW followed by 128 wide characters, so pszText points just past
  // the structure, at an address that is valid in the program.
  const size_t size = sizeof(TCITEMW) + kChars * sizeof(wchar_t);
  void* remote = VirtualAllocEx(process_.hProcess, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  if (!remote) throw Fatal("no memory in the program for the tab texts");
  for (int i = 0; i < count; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(remote) + sizeof(TCITEMW));
    item.cchTextMax = kChars;
    WriteProcessMemory(process_.hProcess, remote, &item, sizeof item, nullptr);
    std::wstring text(kChars, L'\0');
    // When TCM_GETITEMW fails, the buffer stays all zeros and the tab's text becomes empty.
    if (Send(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote)))
      ReadProcessMemory(process_.hProcess, item.pszText, text.data(), kChars * sizeof(wchar_t), nullptr);
    // wcsnlen bounds the length at kChars even when the program's text fills the buffer with no
    // terminator.
    text.resize(wcsnlen(text.c_str(), kChars));
    texts.push_back(text);
  }
  VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
  return texts;
}

void Program::Act(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // handled_ is replaced before the thread starts, so Handled reports on this action; an earlier
  // thread keeps its own flag through the shared_ptr it captured. The flag is set after an answer
  // or after the 300 s time-out alike.
  auto handled = std::make_shared<std::atomic<bool>>(false);
  handled_ = handled;
  actions_.emplace_back([=] {
    // The longest action a scenario waits for, the line test, ends within two
    // minutes; the scenario's own waits fail first.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL, 300000, &result);
    *handled = true;
  });
}

void Program::SwitchTo(int index) { Act(sheet_, PSM_SETCURSEL, static_cast<WPARAM>(index), 0); }

void Program::Click(HWND button) {
  // Refused at once, so the scenario fails here instead of waiting on a click the program would
  // not act on.
  if (!Enabled(button)) throw Fatal("a disabled button cannot be clicked");
  Act(button, BM_CLICK, 0, 0);
}

void Program::Choose(int id, const std::wstring& item) {
  HWND list = PageControl(id);
  const std::vector<std::wstring> items = Items(id);
  // With duplicate texts, the first matching item is chosen.
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] != item) continue;
    // CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is posted by hand with the id and
    // handle a real pick carries; being posted, it may be handled after Choose returns.
    Send(list, CB_SETCURSEL, i);
    PostMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    return;
  }
  throw Fatal("no item \"" + Utf8(item) + "\" in list " + std::to_string(id));
}

void Program::Type(int id, const std::wstring& text) {
  // The system carries WM_SETTEXT's string across the process boundary, unlike TCM_GETITEMW's
  // structure in TabTexts.
  Send(PageControl(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Posted, so the driver is never held by whatever the command opens.
void Program::SystemCommand(WPARAM command) { PostMessageW(sheet_, WM_SYSCOMMAND, command, 0); }

std::wstring Program::Text(HWND window) {
  if (!window) return L"<no window>";
  const auto length = static_cast<size_t>(Send(window, WM_GETTEXTLENGTH));
  // One extra character holds the null. WM_GETTEXT returns the count without it, and the resize
  // keeps at most length characters: "COM3" gives length 4, buffer 5, n 4.
  std::wstring text(length + 1, L'\0');
  const auto n = static_cast<size_t>(Send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
  text.resize(n < text.size() ? n : text.size() - 1);
  return text;
}

std::vector<std::wstring> Program::Items(int id) {
  HWND list = PageControl(id);
  std::vector<std::wstring> items;
  const auto count = static_cast<int>(Send(list, CB_GETCOUNT));
  for (int i = 0; i < count; ++i) {
    const auto length = Send(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i));
    // CB_GETLBTEXTLEN returns a negative error for a bad index; it is clamped to 0, and a negative
    // CB_GETLBTEXT result then leaves the item empty.
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    const auto n = Send(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    items.push_back(text);
  }
  return items;
}

Box Program::FindBox() {
  // The first dialog found other than the sheet is taken; with none, the returned Box has a null
  // window.
  for (HWND window : TopWindows(process_.dwProcessId)) {
    if (window == sheet_ || ClassOf(window) != kDialogClass) continue;
    Box box{window, Text(window), {}};
    if (HWND text = GetDlgItem(window, kBoxTextId)) box.text = Text(text);
    return box;
  }
  return {};
}

void Program::Answer(const Box& box) {
  HWND ok = GetDlgItem(box.window, IDOK);
  // Posted, so the driver is not held while the program's handler that waited in the box goes on;
  // without an OK button, IDOK is sent as a command to the box itself.
  if (ok)
    PostMessageW(ok, BM_CLICK, 0, 0);
  else
    PostMessageW(box.window, WM_COMMAND, IDOK, 0);
  // Destroyed or merely hidden both count as closed.
  if (!WaitUntil([&] { return !IsWindow(box.window) || !IsWindowVisible(box.window); }, 10s))
    throw Fatal("the box \"" + Utf8(box.caption) + "\" does not close");
}

Box Program::ExpectBox(const std::wstring& caption, const std::wstring& text,
                       std::chrono::milliseconds timeout) {
  Box box;
  // Whichever box appears first is taken; a wrong caption or text is counted as a failure, and the
  // box is still answered so the scenario goes on.
  if (!WaitUntil([&] { return (box = FindBox()).window != nullptr; }, timeout))
    throw Fatal("no box \"" + Utf8(caption) + "\" appeared");
  ExpectEq(box.caption, caption, "box caption");
  ExpectEq(box.text, text, "box text");
  Answer(box);
  return box;
}

void Program::ExpectPage(int index, std::chrono::milliseconds timeout) {
  // The switch may take a connection first: the sheet is busy meanwhile.
  const bool reached = WaitUntil(
      [&] {
        if (Box box = FindBox(); box.window) {
          Expect(false, "unexpected box \"" + Utf8(box.caption) + "\": " + Utf8(box.text));
          Answer(box);
        }
        // Idle is tested first, and TrySend with its short time-out is used instead of Send, so a
        // busy program fails only this round, which is tried again 50 ms later.
        LRESULT page = 0, at = -1;
        return Idle() && TrySend(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0, &page) && page &&
               TrySend(sheet_, PSM_HWNDTOINDEX, static_cast<WPARAM>(page), 0, &at) && at == index;
      },
      timeout);
  // The page in the message is read again after the wait; -1 means no current page.
  Expect(reached, "page " + std::to_string(index) + " is active and the sheet idle (page " +
                      std::to_string(PageIndex()) + ")");
}

void Program::Snapshot(HWND window, const std::wstring& name, RECT extra) {
  // Invalidates the window, its frame and all its children, so the picture shows what they hold
  // now, not what was last drawn.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // Painted: nothing left to paint in the window or its children, and the program
  // has answered a message since (its window thread went through its loop, where
  // Wine puts what was painted on the screen).
  Expect(WaitUntil([&] { return !NeedsPaint(window) && TrySend(window, WM_NULL, 0, 0, nullptr); }, 10s),
         "the window " + Utf8(name) + " is painted");
  RECT r;
  GetWindowRect(window, &r);
  // Used only when it has width, so the empty default leaves the window's own rectangle.
  if (extra.right > extra.left) UnionRect(&r, &r, &extra);
  // Only what is on the screen can be copied from it.
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  IntersectRect(&r, &r, &screen);
  const std::wstring path = shots_ + L"\\" + name + L".png";
  Expect(ui_test::CaptureSettledScreenPng(r, path, [] { std::this_thread::sleep_for(50ms); }),
         "snapshot " + Utf8(path));
}

std::string ReadFileText(const std::wstring& path) {
  std::string text;
  // Read in binary, so no line endings are translated; a file that cannot be opened gives empty
  // text.
  if (FILE* f = _wfopen(path.c_str(), L"rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

std::wstring RegText(const wchar_t* key, const wchar_t* name) {
  wchar_t buffer[512] = {};
  DWORD size = sizeof buffer;
  // size is in bytes: the buffer holds 512 wide characters. A longer value, or a value that is not
  // REG_SZ, also reads as "<missing>".
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return L"<missing>";
  return buffer;
}

DWORD RegNumber(const wchar_t* key, const wchar_t* name) {
  DWORD value = 0xDEADBEEF;
  DWORD size = sizeof value;
  // The result is not checked: the marker is set before the call, so an absent value, for which
  // nothing is written, reads as 0xDEADBEEF.
  RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
  return value;
}

}  // namespace e2e
