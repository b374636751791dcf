// Entry point of unpack-files-kra, -krb, -gpx and -gpy. The build defines
// UNPACK_FILES_VARIANT as one of kra, krb, gpx or gpy; that column of the
// variant table is the only one the program converts with (the graphics header
// stage looks at the others' header sizes to name them). Arguments are ignored.
#include "base/variants.hpp"
#include "driver/unpack_files.hpp"

#ifndef UNPACK_FILES_VARIANT
#error "build with -DUNPACK_FILES_VARIANT=kra (or krb, gpx, gpy)"
#endif

int main() {
  return unpack::unpack_files(unpack::variants::UNPACK_FILES_VARIANT);
}
