/*
 * Builds a manual page as one roff string, section after section. Fixed passages are written as
 * finished roff with their escapes in place, while the version and the texts from the two tables
 * pass through Roff() once, at the point where they are joined in. The options come from the
 * parser's table, so a new one appears without a change here, but kFiles has to be kept up by
 * hand.
 */
#include "tools/manpage/ManPage.h"

#include "app/AppOptions.h"

namespace fruitmerge {

namespace {

// Text as roff prints it: a backslash and a minus sign escaped, and no line that roff would take
// for a request.
std::string Roff(const std::string& text) {
  // For example, --data-dir comes out as \-\-data\-dir.
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // \& prints nothing but keeps the dot or quote from being first on the line. It is added after
  // the loop, which would have escaped its backslash. Only the start of the text is tested, so the
  // text should be a single line.
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

// Both columns are plain text: Roff() escapes them later, and an escape written here would be
// printed as it stands.
constexpr const char* kFiles[][2] = {
    {"fruitmerge.log", "the whole log, a time on every line; past 1 MiB it becomes "
                       "fruitmerge.log.1"},
    {"prefs.json", "the best score and the sound switches"},
    {"event-storage-path-3.dat", "the events waiting to be sent, with "
                                 "event-storage-path-3.batch and event-storage-path-3.journal"},
    {"game_event_iid.dat", "the installation id sent with every event"},
    {"advertising_id", "the advertising id sent with the start-up event"},
    {"proto_info_storage.data", "the player's statistics"},
};

} // namespace

std::string ManPage(const std::string& version) {
  // The version stands inside a quoted argument of .TH, so it must not contain a double quote.
  std::string out = ".TH FRUITMERGE 6 \"\" \"fruitmerge " + Roff(version) + "\" \"Games\"\n";
  out += ".SH NAME\nfruitmerge \\- drop fruits and merge equal ones into bigger fruits\n";
  out += ".SH SYNOPSIS\n.B fruitmerge\n[\\fIOPTION\\fR]...\n";
  out += ".SH DESCRIPTION\n"
         "A casual puzzle game: slide the waiting fruit at the top of the bowl and let it drop; "
         "two fruits of the same kind that touch merge into the next bigger kind. A fruit that "
         "stays too long near the top ends the round.\n"
         ".PP\n"
         "Every start reports to the makers' event endpoint, with an installation id and an "
         "advertising id; events wait in the data folder while the network is down.\n";
  out += ".SH OPTIONS\n";
  for (const AppOption& option : AppOptionTable()) {
    // .TP takes the next line as the tag and what follows as the indented text, so alias, name and
    // value must share one line and the help starts on a new one.
    out += ".TP\n";
    if (option.alias) out += "\\fB" + Roff(option.alias) + "\\fR, ";
    out += "\\fB" + Roff(option.name) + "\\fR";
    if (option.value) out += " \\fI" + Roff(option.value) + "\\fR";
    out += "\n" + Roff(option.help) + "\n";
  }
  out += ".PP\n" + Roff(kAppNoDisplayNote) + "\n";
  // These dashes are escaped by hand because fixed text does not pass through Roff().
  out += ".SH FILES\nIn the data folder, \\fI$XDG_DATA_HOME/fruitmerge\\fR "
         "(\\fI~/.local/share/fruitmerge\\fR when XDG_DATA_HOME is not set) or the folder of "
         "\\fB\\-\\-data\\-dir\\fR:\n";
  for (const auto& [name, what] : kFiles) out += ".TP\n.I " + Roff(name) + "\n" + Roff(what) + "\n";
  out += ".PP\n\\fBfruitmerge\\-inspect\\fR \\fIFILE\\fR prints any of the .dat and .data files "
         "as JSON.\n";
  out += ".SH ENVIRONMENT\n.TP\n.B XDG_DATA_HOME\nwhere the data folder is kept\n";
  out += ".SH EXIT STATUS\n0 when the game ends normally, 1 when it stops on an error, 2 on a bad "
         "command line.\n";
  // .BR sets its arguments in bold and roman by turns, which leaves the section number plain.
  out += ".SH SEE ALSO\n.BR fruitmerge\\-inspect (1)\n";
  return out;
}

} // namespace fruitmerge
