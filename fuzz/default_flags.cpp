// The harnesses' own defaults for libFuzzer's flags, placed before the user's
// flags so that those still win: a run never inherits the 1200 s timeout or the
// 2048 MB memory limit. Linked into every harness, with libFuzzer or with the
// replay driver.
// A harness whose inputs may rightly take longer defines UnpackFuzzLimits,
// which gives its own flags, ended by a null pointer, in place of these.
#include <vector>

extern "C" __attribute__((weak)) char* const* UnpackFuzzLimits();

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char timeout[] = "-timeout=10";
  static char rss[] = "-rss_limit_mb=1024";
  static char malloc_limit[] = "-malloc_limit_mb=512";
  static char* const defaults[] = {timeout, rss, malloc_limit, nullptr};
  char* const* limits = UnpackFuzzLimits != nullptr ? UnpackFuzzLimits() : defaults;
  args.assign(*argv, *argv + *argc);
  std::vector<char*> own;
  for (char* const* flag = limits; *flag != nullptr; ++flag) own.push_back(*flag);
  args.insert(args.begin() + 1, own.begin(), own.end());
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}
