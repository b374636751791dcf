/*
 * Builds the browsable site of one set: its assets, a page for each kind of item and an index.
 * WriteSetSite drives it: it sorts the items by kind, collects a card for each one, wraps the
 * cards with KindPage, and writes the index last, when the counts are known. The index joins the
 * files, the counts and the checker's findings, and links a finding to its item through a map from
 * label to address. Text goes out through one SiteWriter, whose Begin must succeed first and whose
 * Finish gives the result; once it reports failure, no more cards are made.
 */
#include "inspect/operations/site/browse.hpp"

#include <array>
#include <map>

namespace unpack::inspect {
namespace {

// Only appends an "s", so the noun has to form its plural that way: 0 gives "0 problems", 1 gives
// "1 problem", 2 gives "2 problems".
std::string Plural(int count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The page and anchor of every item, by the labels a problem names it by
// ("sprite 12", and "page 300" for the same page).
std::map<std::string, std::string> ItemLinks(const std::vector<Item>& items) {
  std::map<std::string, std::string> links;
  for (const Item& item : items) {
    const SiteKind kind = SiteKindOf(item);
    const std::string stem = SiteStem(item);
    // Sounds and chunks have no page of their own, so their link goes to the kind's page with the
    // stem as anchor; it lands only if the card carries that stem as its id. This test has to
    // agree with the choice of card function in WriteSetSite.
    const bool own_page = kind != SiteKind::kSounds && kind != SiteKind::kChunks;
    const std::string href =
        own_page ? stem + ".html" : std::string(KindInfo(kind).page) + "#" + stem;
    // emplace leaves an existing entry alone, so where two items share a label the first in item
    // order keeps the link.
    links.emplace(item.Label(), href);
    // A sprite or sound gets a second key from its position: one labelled "sprite 12" at position
    // 118 is also found as "page 118".
    if (item.kind == ItemKind::kSprite || item.kind == ItemKind::kSound)
      links.emplace("page " + std::to_string(item.position), href);
  }
  return links;
}

// `links` comes from ItemLinks, and a problem's item must equal one of its keys exactly to become
// a link. A problem about something else, such as a whole file, stays plain text.
std::string ProblemList(const std::vector<Problem>& problems,
                        const std::map<std::string, std::string>& links) {
  if (problems.empty()) return "<p class=\"good\">Check finds no problem.</p>\n";
  std::string html = "<p class=\"bad\">Check finds " + Plural(int(problems.size()), "problem") +
                     ":</p>\n<ul class=\"problems\">\n";
  for (const Problem& p : problems) {
    const std::string line = Html(FormatProblem(p));
    const auto link = links.find(p.item);
    html += link == links.end() ? "<li>" + line + "</li>\n"
                                : "<li><a href=\"" + link->second + "\">" + line + "</a></li>\n";
  }
  return html + "</ul>\n";
}

// The checker's notes ("chunk 3: picture 320x201 needs ..."), each linked
// to the item it names first.
std::string NoteList(const std::vector<std::string>& notes,
                     const std::map<std::string, std::string>& links) {
  // Without notes the section is left out altogether, whereas ProblemList states that nothing was
  // found.
  if (notes.empty()) return "";
  std::string html = "<p>" + Plural(int(notes.size()), "note") + ":</p>\n<ul class=\"problems\">\n";
  for (const std::string& note : notes) {
    // The key is the text before the first colon: in "chunk 3: picture ..." the colon is at 7,
    // which gives "chunk 3". A note without a colon is looked up whole, since find then returns
    // npos and substr takes everything.
    const auto link = links.find(note.substr(0, note.find(':')));
    const std::string line = ShownHtml(note);
    html += link == links.end() ? "<li>" + line + "</li>\n"
                                : "<li><a href=\"" + link->second + "\">" + line + "</a></li>\n";
  }
  return html + "</ul>\n";
}

// `counts` is indexed by the value of SiteKind and must be filled for all kinds before the call.
// The problems, items and variant of the set are dereferenced without a test, so none may be null.
std::string IndexPage(const SiteSet& set, const std::array<int, kSiteKinds>& counts) {
  std::string body = "<h1>" + std::string(set.exported ? "Export" : "Converted set") +
                     " <span class=\"name\">" + ShownHtml(set.folder) + "</span></h1>\n" +
                     "<p class=\"meta\">variant " + Html(set.variant->name) + "</p>\n";
  body += "<section><h2>" +
          std::string(set.exported ? "Files of the set it was exported from" : "Files") +
          "</h2>\n<table class=\"files\"><tr><th>file</th><th>bytes</th></tr>\n";
  for (const FileSize& file : set.files)
    body += "<tr><td>" + ShownHtml(file.name) + "</td><td>" + std::to_string(file.bytes) +
            "</td></tr>\n";
  body += "</table></section>\n<section><h2>Items</h2>\n<table class=\"counts\">\n";
  // Casting k to SiteKind relies on the kinds being numbered from 0 to kSiteKinds - 1 without a
  // gap.
  for (int k = 0; k < kSiteKinds; ++k) {
    const SiteKindInfo& info = KindInfo(static_cast<SiteKind>(k));
    // The row's data-kind is the page's file name up to its first dot, so "x.html" gives "x". The
    // second argument is the number of characters to copy, so the name must contain a dot: npos as
    // a count would throw.
    body += "<tr data-kind=\"" + std::string(info.page, std::string_view(info.page).find('.')) +
            "\"><td><a href=\"" + info.page + "\">" + info.title + "</a></td><td>" +
            std::to_string(counts[static_cast<std::size_t>(k)]) + "</td></tr>\n";
  }
  body += "</table></section>\n<section><h2>Check</h2>\n" +
          ProblemList(*set.problems, ItemLinks(*set.items)) +
          NoteList(set.notes, ItemLinks(*set.items)) + "</section>\n";
  body +=
      "<section><h2>Keys</h2><p>On an item's page, <kbd>&rarr;</kbd> or <kbd>n</kbd> for the "
      "next item, <kbd>&larr;</kbd> or <kbd>p</kbd> for the previous one, <kbd>+</kbd> and "
      "<kbd>-</kbd> to zoom; on a kind's page <kbd>/</kbd> to filter and <kbd>n</kbd>, "
      "<kbd>p</kbd> to move between items.</p></section>\n";
  PageParts page;
  page.title = "Index: " + ShownHtml(set.folder);
  // -1 equals none of the kinds numbered from 0, so the index is not passed off as the page of one
  // of them.
  page.nav = NavBar(static_cast<SiteKind>(-1));
  page.body = std::move(body);
  return Page(page);
}

}  // namespace

void WriteSiteAssets(SiteWriter& writer) {
  writer.Text("site.css", kSiteCss);
  writer.Text("site.js", kSiteJs);
}

// `cards` is finished markup and goes in unescaped. The classes filter, jump, shown, items and the
// input elements are what the script looks up, so renaming one here means changing kSiteJs too;
// the script also fills the empty output element with the number of items shown.
std::string KindPage(SiteKind kind, const std::string& cards, int count) {
  const SiteKindInfo& info = KindInfo(kind);
  PageParts page;
  page.title = info.title;
  page.nav = NavBar(kind);
  page.body = std::string("<h1>") + info.title + " <span class=\"count\">" +
              Plural(count, info.noun) +
              "</span></h1>\n<div class=\"find\"><label>Filter by name <input type=\"search\" "
              "class=\"filter\" placeholder=\"/\"></label> <label>Go to number <input "
              "type=\"number\" class=\"jump\" min=\"0\"></label> <output "
              "class=\"shown\"></output></div>\n";
  // With a count of 0 the cards are ignored and no list is written, so the script finds no items
  // to move between.
  page.body +=
      count == 0 ? "<p>None in this set.</p>\n" : "<ul class=\"items\">\n" + cards + "</ul>\n";
  return Page(page);
}

// The set's items must stay in place and unchanged during the call, because they are grouped by
// pointer.
SiteResult WriteSetSite(const SiteSet& set, const std::filesystem::path& out, int sound_rate) {
  SiteWriter writer(out);
  // When the writer cannot begin, nothing is drawn and the result holds only its errors, with the
  // other fields at their defaults.
  if (!writer.Begin()) return {.errors = writer.errors()};
  {
    WriteSiteAssets(writer);
    // The context hands the card functions the writer too, so they can write files of their own
    // besides returning a card. Nothing in this function writes the page of a single item, though
    // the neighbours and index link to it.
    const SiteContext context{*set.variant, *set.palette, sound_rate, writer};
    std::array<std::vector<const Item*>, kSiteKinds> kinds;
    std::array<int, kSiteKinds> counts{};
    // Appending in item order keeps that order within each kind, and it decides both the order of
    // the cards and which items are neighbours.
    for (const Item& item : *set.items)
      kinds[static_cast<std::size_t>(SiteKindOf(item))].push_back(&item);
    // Both loops test failed(), so a large set is not drawn to the end after a write has failed.
    // Kinds not reached then keep the count 0 from the initialisation.
    for (int k = 0; k < kSiteKinds && !writer.failed(); ++k) {
      const auto kind = static_cast<SiteKind>(k);
      const std::vector<const Item*>& items = kinds[static_cast<std::size_t>(k)];
      std::string cards;
      for (std::size_t i = 0; i < items.size() && !writer.failed(); ++i) {
        // Neighbours are of the same kind and do not wrap round: of three items the first gets ""
        // and the second's page, the last the second's page and "". The test i > 0 also keeps the
        // unsigned i - 1 from wrapping to a huge index.
        const Neighbours around{i > 0 ? SiteStem(*items[i - 1]) + ".html" : "",
                                i + 1 < items.size() ? SiteStem(*items[i + 1]) + ".html" : ""};
        const Item& item = *items[i];
        // Every kind other than maps, sounds and chunks is drawn as an image, so a new kind lands
        // in ImageCard unless it gets a branch here. Sound and chunk cards take no neighbours,
        // having no pages to step between.
        if (kind == SiteKind::kMaps)
          cards += MapCard(item, context, around);
        else if (kind == SiteKind::kSounds)
          cards += SoundCard(item, context);
        else if (kind == SiteKind::kChunks)
          cards += ChunkCard(item, context);
        else
          cards += ImageCard(item, context, around);
      }
      counts[static_cast<std::size_t>(k)] = static_cast<int>(items.size());
      // Written for an empty kind as well, because the index links to the page of every kind.
      writer.Text(KindInfo(kind).page, KindPage(kind, cards, static_cast<int>(items.size())));
    }
    writer.Text("index.html", IndexPage(set, counts));
  }
  return writer.Finish();
}

}  // namespace unpack::inspect
