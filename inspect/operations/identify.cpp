/*
 * Scans a folder for the seven input files, judges them by name, extension and size alone, and
 * builds the lines to print: what was found, what is wrong and the shell commands to run next.
 * IdentifyInputSet drives it. FindInputs collects the files, which are grouped by extension;
 * ConvertedSetLine takes out groups that are already converted, and Identifier checks each
 * remaining group against its variant. Nothing is opened, copied or renamed here; the commands are
 * only text. The groups hold pointers into the vector of found files, so that vector must stay
 * unchanged while they are in use.
 */
#include "inspect/operations/identify.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "base/converted_layout.hpp"
#include "base/variants.hpp"
#include "graphics/chunk_decoders.hpp"
#include "inspect/formats/shown_text.hpp"
#include "inspect/set/check.hpp"

namespace unpack::inspect {
namespace {

namespace fs = std::filesystem;

// One input file as found. An empty `other` marks a regular file, and only then does `bytes` mean
// a size. `name` may differ from Wanted() in case only, and that difference is what calls for a
// rename.
struct FoundFile {
  std::string base;       // "vgahead"
  std::string extension;  // lower case: "kra"
  std::string name;       // as it lies in the folder: "VGAHEAD.KRA"
  uint64_t bytes = 0;
  std::string other;  // not a regular file: what it is ("a FIFO"), and no size
  std::string Wanted() const { return base + "." + extension; }
};

// What a directory entry that is not a regular file is, in words.
std::string KindOf(const fs::directory_entry& entry) {
  std::error_code ignored;
  // status() follows symbolic links, so a link to a folder is told as a folder, and a link whose
  // target is gone comes back as not_found.
  const fs::file_status status = entry.status(ignored);
  switch (status.type()) {
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::block:
    case fs::file_type::character:
      return "a device";
    case fs::file_type::not_found:
      return "a symbolic link to nothing";
    default:
      return "not a regular file";
  }
}

// Changes ASCII letters only, whatever the locale, so the bytes of a UTF-8 name pass through
// unchanged.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// The word as a shell reads it: quoted when it holds anything but plain
// characters; in $'...' with the escapes of its shown text when it holds a
// control character or a byte that is not UTF-8.
std::string Shell(const std::string& word) {
  // all_of is true for an empty word, hence the test for empty: such a word must come out as '' or
  // the shell would drop the argument.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == '/';
  });
  if (plain) return word;
  if (const std::string escaped = EscapedText(word); escaped.find("\\x") != std::string::npos) {
    std::string quoted = "$'";
    // Inside $'...' a single quote can be written as \', which a plain '...' string does not
    // allow.
    for (char c : escaped) quoted += c == '\'' ? std::string("\\'") : std::string(1, c);
    return quoted + "'";
  }
  std::string quoted = "'";
  // A quote cannot be escaped within '...', so the string is closed, an escaped quote added and
  // the string opened again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// An empty name stays empty, since adding a slash would turn it into the root folder.
std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// The regular files of `dir` whose names, in any case, are an input base name,
// a dot and three letters. Of two names for one file the lower-case one wins.
std::vector<FoundFile> FindInputs(const std::string& dir) {
  std::map<std::string, FoundFile> found;  // by the lower-case name
  std::error_code error;
  // A folder that cannot be opened gives an iterator already at its end, so it reads as one with
  // no input files.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    std::error_code ignored;
    const bool regular = entry.is_regular_file(ignored);
    const std::string name = entry.path().filename().string();
    const std::string lower = Lower(name);
    const std::size_t dot = lower.find('.');
    // Counted from the first dot, so vgahead.kra.bak is passed over. Any three bytes count as an
    // extension, not just letters, which is why extensions go through ShownText before they are
    // printed.
    if (dot == std::string::npos || lower.size() - dot - 1 != 3) continue;
    const std::string base = lower.substr(0, dot);
    if (std::find(std::begin(kInputBases), std::end(kInputBases), base) == std::end(kInputBases)) {
      continue;
    }
    FoundFile file{base, lower.substr(dot + 1), name, regular ? entry.file_size(ignored) : 0,
                   regular ? "" : KindOf(entry)};
    auto [at, added] = found.emplace(lower, file);
    // If VGAHEAD.KRA and vgahead.kra are both there, the second wins whichever the folder lists
    // first. Among names that are not all lower case, the first one listed stays.
    if (!added && name == lower) at->second = file;
  }
  std::vector<FoundFile> files;
  for (auto& [lower, file] : found) files.push_back(file);
  return files;
}

// Expects the extension in lower case, as FindInputs stores it; null when no variant has it.
const Variant* VariantOfExtension(std::string_view extension) {
  for (const Variant* v : variants::kAll) {
    if (extension == v->EXTENSION) return v;
  }
  return nullptr;
}

std::string Bytes(uint64_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// Writes the findings on each group of files into the report, and remembers the last variant it
// checked for the closing lines. The report is borrowed and must outlive this object.
class Identifier {
 public:
  Identifier(IdentifyReport* report, std::string shown_dir)
      : report_(report), dir_(std::move(shown_dir)) {}

  // Reports the files of one extension; false when they do not fit.
  bool Group(const std::string& extension, const std::vector<const FoundFile*>& files) {
    const Variant* v = VariantOfExtension(extension);
    const std::string shown = ShownText(extension);
    Add("files with the extension ." + shown + ":");
    std::map<std::string, const FoundFile*> by_base;
    // No entry overwrites another here: the files share one extension, and FindInputs keeps one
    // file for each lower-case name.
    for (const FoundFile* file : files) by_base[file->base] = file;
    for (std::string_view base : kInputBases) {
      const auto it = by_base.find(std::string(base));
      const std::string wanted = std::string(base) + "." + extension;
      if (it == by_base.end()) {
        Add("  " + Pad(std::string(base) + "." + shown) + "missing");
        continue;
      }
      const FoundFile& file = *it->second;
      Add("  " + Pad(std::string(base) + "." + shown) +
          (file.other.empty() ? Bytes(file.bytes) : file.other) +
          (file.name != wanted ? "  (named " + ShownText(file.name) + ")" : ""));
    }
    // Without a variant there are no sizes to compare with, so the group ends after its listing
    // and last_variant_ is left as it was.
    if (v == nullptr) {
      Add("the extension ." + shown +
          " is none of the variants' (kra, krb, gpx, gpy); no program converts these files");
      return false;
    }
    bool fits = true;
    for (std::string_view base : kInputBases) {
      const auto it = by_base.find(std::string(base));
      if (it == by_base.end()) {
        Problem(std::string(base) + "." + extension + " is missing; unpack-files-" + v->name +
                " reads all seven files");
        fits = false;
      } else if (!it->second->other.empty()) {
        Problem(it->second->name + " is " + it->second->other +
                ", not a regular file; unpack-files-" + v->name + " reads regular files only");
        // The size checks below then see the file as absent and fail without a second message.
        // `it` is invalid from here on.
        by_base.erase(it);  // no size to check
        fits = false;
      }
    }
    // Both checks run before their results are combined, so a bad graphics header does not hide a
    // bad map table.
    const bool graphics = CheckGraphicsHeader(*v, by_base);
    const bool maps = CheckMapTable(by_base);
    fits = graphics && maps && fits;
    // Only a dictionary that is too short is a problem; a longer one passes without a note.
    if (const auto it = by_base.find("vgadict");
        it != by_base.end() && it->second->bytes < kHuffDictionaryBytes) {
      Problem(it->second->Wanted() + " holds " + Bytes(it->second->bytes) +
              "; the graphics dictionary has " + std::to_string(kHuffDictionaryBytes));
      fits = false;
    }
    // Rests on these two files alone, so the variant is confirmed even when, say, vswap is missing
    // and the group does not fit.
    if (graphics && maps) {
      Add("variant " + std::string(v->name) +
          ": the extension, confirmed by the graphics header (" +
          Bytes(uint64_t(v->InputGraphicsHeaderBytes())) + ", " +
          std::to_string(v->GRCHUNK_TOTAL + 1) + " entries) and the map header table (" +
          Bytes(kInputMapheadBytes) + ", " + std::to_string(MAP_TOTAL) + " slots)");
    }
    // Set even when the group does not fit, as the closing line names the program that the files
    // fail to suit.
    last_variant_ = v;
    return fits;
  }

  void Problem(const std::string& text) { Add(dir_ + text); }
  void Add(std::string line) { report_->lines.push_back(std::move(line)); }
  const Variant* last_variant() const { return last_variant_; }

 private:
  static std::string Pad(const std::string& name) {
    // A name such as vgagraph.kra has 12 characters and gets 2 spaces. An extension shown with
    // escapes can pass 14, and then one space still parts the columns.
    return name + std::string(name.size() < 14 ? 14 - name.size() : 1, ' ');
  }

  // The header holds 3 bytes for each of the variant's GRCHUNK_TOTAL + 1
  // offsets; the program reads those and ignores any bytes after them, unless
  // they make up exactly another variant's header.
  bool CheckGraphicsHeader(const Variant& v,
                           const std::map<std::string, const FoundFile*>& by_base) {
    const auto it = by_base.find("vgahead");
    // Group has already told of a missing file, so this fails without a line of its own.
    if (it == by_base.end()) return false;
    const FoundFile& file = *it->second;
    const uint64_t want = v.InputGraphicsHeaderBytes();
    if (file.bytes == want) return true;
    const std::string reads =
        "; unpack-files-" + std::string(v.name) + " reads " + std::to_string(v.GRCHUNK_TOTAL + 1);
    // Has to come before the test for extra bytes. With a variant whose header is 450 bytes (150
    // entries), a file of 471 is another variant's header of 157 entries, and would otherwise pass
    // as 21 ignored bytes. A file of 460 matches no variant and passes with a note of 10.
    for (const Variant* other : variants::kAll) {
      if (file.bytes == uint64_t(other->InputGraphicsHeaderBytes())) {
        Problem(file.Wanted() + " holds " + std::to_string(file.bytes / 3) + " entries" + reads +
                "; the files look like " + other->name + " (rename them to ." + other->EXTENSION +
                " and convert them with unpack-files-" + other->name + ")");
        return false;
      }
    }
    if (file.bytes > want) {
      const uint64_t after = file.bytes - want;
      Add("note: " + dir_ + file.Wanted() + ": " + Bytes(after) + " after the " +
          std::to_string(want) + " that unpack-files-" + v.name + " reads; " +
          (after == 1 ? "it is" : "they are") + " ignored");
      return true;
    }
    Problem(file.Wanted() + " holds " + Bytes(file.bytes) + reads + " entries of 3 bytes (" +
            Bytes(want) + "); no variant has a graphics header of this size");
    return false;
  }

  bool CheckMapTable(const std::map<std::string, const FoundFile*>& by_base) {
    const auto it = by_base.find("maphead");
    if (it == by_base.end()) return false;
    const FoundFile& file = *it->second;
    // Bytes beyond the table are accepted here without a note, unlike those after the graphics
    // header.
    if (file.bytes >= kInputMapheadBytes) return true;
    // A converted table is the input table without its 2-byte tag: 240 bytes against 242.
    if (file.bytes == kMapheadBytes) {
      Problem(file.Wanted() + " holds " + Bytes(kMapheadBytes) +
              ", the size of a converted map header table: this "
              "looks like a converted set (romfiles-inspect check reads those)");
    } else {
      Problem(file.Wanted() + " holds " + Bytes(file.bytes) + "; the map header table has " +
              std::to_string(kInputMapheadBytes) + " (a 2-byte tag and " +
              std::to_string(MAP_TOTAL) + " offsets of 4 bytes)");
    }
    return false;
  }

  IdentifyReport* report_;
  std::string dir_;
  const Variant* last_variant_ = nullptr;
};

// The one line that tells a folder of converted files of one extension from
// an input set: no graphics dictionary, and the graphics header or the map
// header table of a converted file's size. Empty when they are not.
std::string ConvertedSetLine(const std::string& dir, const std::string& extension,
                             const std::vector<const FoundFile*>& files) {
  const Variant* v = VariantOfExtension(extension);
  if (v == nullptr) return "";
  std::map<std::string, uint64_t> bytes;  // by base name
  for (const FoundFile* file : files) bytes[file->base] = file->bytes;
  // A dictionary settles it: the group is then treated as input, whatever the other sizes are.
  if (bytes.count("vgadict") != 0) return "";
  std::string signs;
  // Adds a sign only when the file is there with exactly the converted size. Each sign brings its
  // own leading "; ", so one is enough for the line and several simply follow each other.
  const auto size_is = [&](const std::string& base, uint64_t input, uint64_t converted) {
    const auto it = bytes.find(base);
    if (it == bytes.end() || it->second != converted) return;
    signs += "; " + base + "." + extension + " holds " + std::to_string(converted) +
             " bytes (input: " + std::to_string(input) + ")";
  };
  for (const SizeSign& sign : InputOrConvertedSizes(*v))
    size_is(sign.base, sign.input, sign.converted);
  if (signs.empty()) return "";
  return ShownText(dir, kShownPathBytes) + ": a converted set, not an input set: vgadict." +
         extension + " (the graphics dictionary) is missing" + signs + "; romfiles-inspect check " +
         Shell(dir) + " checks it";
}

// Where `dir` stands against the layout the programs read: in place when it
// is data/original/ of the current folder, or of `root` when it ends with
// data/original/ elsewhere.
struct Place {
  bool in_place = false;
  std::string root;  // "" for the current folder
};

Place PlaceOf(const std::string& dir) {
  fs::path path = fs::path(dir).lexically_normal();
  // A trailing slash leaves the normalised path with an empty last part; dropping it makes
  // data/original/ and data/original compare alike.
  if (!path.has_filename()) path = path.parent_path();
  if (path.filename() != "original" || path.parent_path().filename() != "data") return {};
  const fs::path root = path.parent_path().parent_path();
  std::error_code error;
  // The root is empty for a plain data/original/. An absolute path to the current folder is
  // recognised by equivalent(), and needs no `cd` either. If that comparison fails, the root is
  // kept and a `cd` is printed.
  if (root.empty() || fs::equivalent(root, ".", error)) return {true, ""};
  return {true, root.string()};
}

}  // namespace

IdentifyReport IdentifyInputSet(const std::string& given_dir, bool defaulted) {
  IdentifyReport report;
  std::string dir = WithSlash(given_dir);
  std::error_code error;
  bool flat = false;
  if (!fs::is_directory(dir, error)) {
    // The current folder is tried only when the user named none; a folder given by name that does
    // not exist is always told as missing.
    if (!defaulted || FindInputs(".").empty()) {
      report.lines.push_back("no folder " + ShownText(dir, kShownPathBytes) +
                             ": make it and put the seven input files in it:");
      report.lines.push_back("  mkdir -p data/original romfiles");
      return report;
    }
    report.lines.push_back("no folder " + ShownText(dir, kShownPathBytes) +
                           "; the input files lie in the current folder");
    flat = true;
    dir = "./";
  }
  const std::vector<FoundFile> files = FindInputs(dir);
  // Empty for a flat folder, so that messages give bare file names without "./".
  const std::string shown = flat ? "" : ShownText(dir, kShownPathBytes);
  Identifier identify(&report, shown);
  if (files.empty()) {
    report.lines.push_back(ShownText(dir, kShownPathBytes) +
                           " holds none of the seven input files (audiohed, maphead, "
                           "gamemaps, vgahead, vgadict, vgagraph, vswap, each with the "
                           "extension kra, krb, gpx or gpy)");
    return report;
  }
  std::map<std::string, std::vector<const FoundFile*>> groups;
  for (const FoundFile& file : files) groups[file.extension].push_back(&file);
  // Converted files are told in one line and are no input to list or move.
  bool converted_found = false;
  // The loop steps by hand because erase() already returns the next group.
  for (auto it = groups.begin(); it != groups.end();) {
    const std::string converted = ConvertedSetLine(dir, it->first, it->second);
    if (converted.empty()) {
      ++it;
      continue;
    }
    report.lines.push_back(converted);
    it = groups.erase(it);
    converted_found = true;
  }
  // Only converted files were found; `fits` stays false.
  if (groups.empty()) return report;
  const Place place = flat ? Place{} : PlaceOf(dir);
  bool fits = true;
  report.lines.push_back("input files in " + (flat ? std::string("the current folder") : shown));
  for (const auto& [extension, group] : groups) {
    // Group is called first so that each group is listed and checked even after an earlier one
    // failed.
    fits = identify.Group(extension, group) && fits;
  }
  if (groups.size() > 1) {
    report.lines.push_back("several extensions: each program converts only the files of its own");
  }
  // The copies and renames that put every file where its program opens it: a
  // file of the user's own folder is copied, and left where it is; only a file
  // in data/original/ already is renamed there.
  std::vector<std::string> moves;
  for (const FoundFile& file : files) {
    // Skips the files of groups taken out above as converted.
    if (groups.count(file.extension) == 0) continue;
    const std::string from = (flat ? "" : dir) + file.name;
    if (!place.in_place) {
      // For example, VGAHEAD.KRA in game/ gives: cp game/VGAHEAD.KRA data/original/vgahead.kra.
      moves.push_back("  cp " + Shell(from) + " " + Shell("data/original/" + file.Wanted()));
    } else if (file.name != file.Wanted()) {
      moves.push_back("  mv " + Shell(from) + " " + Shell(dir + file.Wanted()));
    }
  }
  if (!moves.empty()) {
    report.lines.push_back(place.in_place
                               ? "rename (the programs open lower-case names only):"
                               : "copy them where the programs read them, data/original/ of the "
                                 "folder they run in:");
    if (!place.in_place) report.lines.push_back("  mkdir -p data/original romfiles");
    report.lines.insert(report.lines.end(), moves.begin(), moves.end());
  }
  if (fits && groups.size() == 1) {
    // Not null here: Group returns true only after it has set the variant.
    const Variant& v = *identify.last_variant();
    report.lines.push_back(moves.empty() ? "next:" : "then:");
    // Comes after the renames, whose paths are relative to the folder the user is in now; the
    // commands that follow are meant for the root.
    if (!place.root.empty()) report.lines.push_back("  cd " + Shell(place.root));
    report.lines.push_back("  mkdir -p romfiles");
    report.lines.push_back("  unpack-files-" + std::string(v.name) + " > conversion.log");
    report.lines.push_back("  romfiles-inspect check");
  } else if (groups.size() == 1 && identify.last_variant() != nullptr) {
    report.lines.push_back("these files do not fit unpack-files-" +
                           std::string(identify.last_variant()->name) + " as they are");
  }
  // Files outside data/original/ each produce a copy line, so an empty `moves` also means that
  // they are in place. Several complete sets with different extensions can still fit, though no
  // next commands are printed for them.
  report.fits = fits && moves.empty() && !converted_found;
  return report;
}

}  // namespace unpack::inspect
