#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "child_process.h"
#include "wide_text_windows.h"

namespace sorvane::test_support {
namespace {

constexpr const wchar_t* kEntryVariable = L"SORVANE_TEST_CHILD";
constexpr const wchar_t* kArgVariable = L"SORVANE_TEST_CHILD_ARG";
constexpr const char* kEntryVariableNarrow = "SORVANE_TEST_CHILD";

std::string narrow(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();  // the NUL
  return out;
}

std::string variable(const wchar_t* name) {
  wchar_t buffer[32768];
  DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  return n == 0 || n >= 32768 ? std::string() : narrow(buffer);
}

// In a child, runs the entry before any test and leaves with its code.
class ChildDispatch : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string name = variable(kEntryVariable);
    if (name.empty()) return;
    ChildEntry entry = find_child_entry(name);
    std::fflush(nullptr);
    std::_Exit(entry == nullptr ? 125 : entry(variable(kArgVariable)));
  }
};

[[maybe_unused]] ::testing::Environment* const dispatch = ::testing::AddGlobalTestEnvironment(new ChildDispatch);

}  // namespace

ChildProcess ChildProcess::start(const std::string& name, const std::string& arg) {
  EXPECT_EQ(std::getenv(kEntryVariableNarrow), nullptr) << "a child starts no children";
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) {
    ADD_FAILURE() << "children start from within a test";
    return ChildProcess();
  }
  wchar_t program[32768];
  DWORD length = GetModuleFileNameW(nullptr, program, 32768);
  if (length == 0 || length >= 32768) {
    ADD_FAILURE() << "no program path";
    return ChildProcess();
  }
  // Only the current test runs, so that its set-up comes and hands over.
  std::wstring command = L"\"" + std::wstring(program, length) + L"\" --gtest_filter=" +
                         wide(std::string(test->test_suite_name()) + "." + test->name());
  SetEnvironmentVariableW(kEntryVariable, wide(name).c_str());
  SetEnvironmentVariableW(kArgVariable, wide(arg).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Wine on a busy machine now and then fails a start with ERROR_INTERNAL_ERROR
  // and starts the same command on the next try; other failures are final.
  BOOL created = FALSE;
  DWORD code = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::wstring line = command;  // CreateProcessW may write to the command line
    created = CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
    code = GetLastError();
    if (created || code != ERROR_INTERNAL_ERROR) break;
  }
  SetEnvironmentVariableW(kEntryVariable, nullptr);
  SetEnvironmentVariableW(kArgVariable, nullptr);
  if (!created) {
    ADD_FAILURE() << "CreateProcessW failed: " << code;
    return ChildProcess();
  }
  CloseHandle(info.hThread);
  return ChildProcess(reinterpret_cast<intptr_t>(info.hProcess));
}

int ChildProcess::wait() {
  HANDLE process = reinterpret_cast<HANDLE>(std::exchange(id_, kNone));
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code)) {
    code = static_cast<DWORD>(-1);
  }
  CloseHandle(process);
  return static_cast<int>(code);
}

void ChildProcess::kill() {
  // The exit code a SIGKILL'd shell child reports; wait() gives it back.
  TerminateProcess(reinterpret_cast<HANDLE>(id_), 137);
  wait();
}

}  // namespace sorvane::test_support
