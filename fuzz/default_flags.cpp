// The harnesses' own defaults for libFuzzer's flags, placed before the user's
// flags so that those still win: a run never inherits the 1200 s timeout or the
// 2048 MB memory limit. Linked into every harness, with libFuzzer or with the
// replay driver.
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char timeout[] = "-timeout=10";
  static char rss[] = "-rss_limit_mb=1024";
  static char malloc_limit[] = "-malloc_limit_mb=512";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, {timeout, rss, malloc_limit});
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}
