// Entry point of unpack-files-kra, -krb, -gpx and -gpy. The build defines
// UNPACK_FILES_VARIANT as one of kra, krb, gpx or gpy; that column of the
// variant table is the only one the program converts with (the graphics header
// stage looks at the others' header sizes to name them). --help and --version
// are answered without converting; every other argument is ignored.
#include "base/variants.hpp"
#include "driver/terminal.hpp"
#include "driver/unpack_files.hpp"

#ifndef UNPACK_FILES_VARIANT
#error "build with -DUNPACK_FILES_VARIANT=kra (or krb, gpx, gpy)"
#endif
#ifndef UNPACK_FILES_VERSION
#error "build with -DUNPACK_FILES_VERSION=\"x.y\" (the project's version)"
#endif

int main(int argc, char** argv) {
  const unpack::Variant& variant = unpack::variants::UNPACK_FILES_VARIANT;
  if (const std::optional<int> answered =
          unpack::AnswerArguments(variant, UNPACK_FILES_VERSION, argc, argv, stdout)) {
    return *answered;
  }
  return unpack::unpack_files(variant);
}
