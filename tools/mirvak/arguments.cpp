// The command line through CLI11: subcommands with their own --help, and exceptions
// kept inside ParseArguments, which answers with plain values.
#include "tools/mirvak/arguments.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace mirvak::tool {

namespace {

// The exit statuses, as every help text ends.
constexpr char kExitFooter[] =
    "Exit status: 0 done; 2 an input file is missing, unreadable or refused (the reason is "
    "printed); 3 an output file was not written (no half-written file is left); 64 bad "
    "arguments.";

// Each entry begins with the newline, so the list can follow directly on the heading text of the
// --kernel help.
std::string KernelList() {
  std::string list;
  for (const KernelName& k : KernelNames()) {
    list += std::string("\n  ") + k.name + ": " + k.description;
  }
  return list;
}

// One line: CLI11's messages can end in a newline of their own, and the words they
// quote can hold any byte.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // Trimming has to come first: OneLineText would turn a trailing newline into a visible backslash
  // and n in the middle of the message.
  return OneLineText(text);
}

std::string ScaleList() {
  std::string list;
  for (const KernelName& k : KernelNames()) {
    // to_string gives six decimals: 0.23 is "0.230000" and ends as "0.23", while 2.0 is
    // "2.000000", then "2.", then "2". The loop stops at the point at the latest, so zeros of the
    // whole part are kept.
    std::string scale = std::to_string(k.default_scale);
    while (scale.back() == '0') scale.pop_back();
    if (scale.back() == '.') scale.pop_back();
    list += std::string(list.empty() ? "" : ", ") + k.name + " " + scale;
  }
  return list;
}

// Independent of the locale, and accepts negative char values, which std::isdigit does not.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The one table behind the --kernel help, the names accepted there, the default scales and
// FindKernel, so a row added here reaches all of them. It is built on the first call and lives
// until the program ends, which keeps pointers into it valid.
const std::vector<KernelName>& KernelNames() {
  static const std::vector<KernelName> names = {
      // The scales give one run on the sample picture a mean brightness of 0.06 to 0.11
      // (of 1), as Sobel's 0.23 does; at 0.23 the others give 0.010 to 0.028, nearly black.
      {"difference", 0, 0, 2.0, "|right difference| + |upward difference| (pair)"},
      {"sobel", 0, 1, 0.23, "|Sobel x| + |Sobel y| (pair; the saver's kernel)"},
      {"roberts", 0, 2, 1.0, "|Roberts cross, both diagonals| (pair)"},
      {"diagonal", 1, 3, 2.0, "one diagonal difference (single)"},
      {"laplace4", 1, 4, 3.0, "4-neighbour Laplacian (single)"},
      {"laplace8", 1, 5, 1.0, "8-neighbour Laplacian (single)"},
      {"corner", 1, 6, 1.5, "[1 -2 1]x[1 -2 1], corners and checks (single)"},
      {"compass", 2, 7, 0.5, "strongest of eight compass masks"},
  };
  return names;
}

// Matches the exact name, case included, and returns null for an unknown one. The pointer goes
// into the static table, so nobody frees it.
const KernelName* FindKernel(const std::string& name) {
  for (const KernelName& k : KernelNames()) {
    if (name == k.name) return &k;
  }
  return nullptr;
}

// Takes digits only, so "+5", "-1" and " 5" are refused while "007" is 7. On failure value keeps
// what it held.
bool ParseWholeNumber(const std::string& text, int32_t low, int32_t high, int32_t& value) {
  if (text.empty()) return false;
  int64_t number = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
    number = number * 10 + (c - '0');
    // Checking after every digit bounds the number, so a text of any length cannot overflow 64
    // bits. With a high of 1000000, "10000000" is refused at its eighth digit.
    if (number > high) return false;
  }
  if (number < low) return false;
  value = static_cast<int32_t>(number);
  return true;
}

// Looks at the characters before converting, because strtod alone would also accept "1e3", "-2",
// "inf" and "0x10". Both ".5" and "5." pass. On failure value is left alone, which the caller uses
// to keep a default.
bool ParseScale(const std::string& text, double& value) {
  size_t digits = 0;
  size_t points = 0;
  for (const char c : text) {
    if (IsDigit(c)) {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return false;
    }
  }
  // No digits covers both the empty text and a lone point.
  if (digits == 0 || points > 1) return false;
  // Only digits and one point are left, which strtod reads as a decimal in any locale
  // whose decimal point is '.' (the tool never changes the C locale).
  const double number = std::strtod(text.c_str(), nullptr);
  // Refuses "0.0" and a fraction so small that it converts to 0; a digit string too long for a
  // double becomes infinity and fails the upper limit.
  if (!(number > 0.0) || number > kMaxScale) return false;
  value = number;
  return true;
}

// Makes control characters visible so that a file name or option value cannot break a message into
// several lines. Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable. A backslash
// is not escaped itself, so the result cannot be turned back into the original with certainty.
std::string OneLineText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Where char is signed, a byte such as 0xC3 is negative and would pass for a control character
    // in the comparison below.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      // An escape such as \x1B takes four characters and the terminator, well within the buffer.
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

// Goes by the name alone and never opens the file. "a.PNG" is PNG, "out.d/frame" is BMP because
// its dot belongs to the folder, and "a.jpg" or a name ending in a bare dot is unknown.
OutputFormat OutputFormatOf(const std::string& path) {
  if (path == kStandardStream) return OutputFormat::kBmp;
  const size_t dot = path.find_last_of('.');
  const size_t separator = path.find_last_of("/\\");
  // A name without an extension (a named pipe, /dev/stdout) gets BMP, as it always did.
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return OutputFormat::kBmp;
  std::string extension = path.substr(dot);
  // tolower is undefined for negative values other than EOF, so bytes above 0x7F go through
  // unsigned char.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".bmp") return OutputFormat::kBmp;
  if (extension == ".png") return OutputFormat::kPng;
  return OutputFormat::kUnknown;
}

const char* VersionText() { return "mirvak 1.0 (MirvakScr picture tool)"; }

// Declares the commands with their options bound to fields of arguments or to local strings, lets
// CLI11 fill them, then converts the local strings and checks ranges. After a refusal arguments
// can be partly filled, so callers must look at the outcome first.
ParseOutcome ParseArguments(int argc, const char* const* argv, Arguments& arguments) {
  // Has to precede the bindings and the parse: an option that is not given leaves its field as it
  // stands here.
  arguments = Arguments{};
  CLI::App app{"mirvak: the MirvakScr picture tool. Inspects pictures (BMP, PNG, JPEG, GIF's first frame, "
               "TIFF's first page), makes edge and gray pictures (written as .bmp or .png, by the output's "
               "name), and renders the saver's dissolve frame by frame. - reads standard input or writes "
               "standard output.",
               "mirvak"};
  // Options start with - or -- on every system: on Windows, /pics/x.bmp is a file.
  // Subcommands take this from the app when they are added.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", VersionText(), "Print the version and exit");
  // Exactly one command is required. That is why several commands can bind the same input and
  // output fields, and why the last branch after parsing can only mean dissolve.
  app.require_subcommand(1);
  app.footer(kExitFooter);

  CLI::App* info = app.add_subcommand("info", "What the opener makes of each picture file, whatever its format");
  info->add_option("files", arguments.inputs,
                   "Pictures (BMP, PNG, JPEG, GIF, TIFF), folders of them, or - for standard input")
      ->required()
      ->type_name("PICTURE");
  info->add_flag("--json", arguments.json,
                 "One JSON object per file, one per line; bytes of a file name that are not "
                 "UTF-8 are given as \\ufffd");
  info->footer(kExitFooter);

  const std::string sync_help =
      "Flush every file to the disk before it takes its name (slower); without it the "
      "folder is flushed once at the end";
  // Numbers are bound as text so that ParseScale and ParseWholeNumber decide which spellings
  // count, and a refusal can quote what was typed. The default step counts are texts too and pass
  // through the same check.
  std::string edges_kernel = "sobel";
  std::string edges_scale;
  std::string edges_steps = "1";
  CLI::App* edges = app.add_subcommand("edges", "Edge picture: N runs of an edge filter");
  edges->add_option("input", arguments.input, "Picture to filter")->required()->type_name("IN");
  edges->add_option("output", arguments.output, "Edge picture to write")->required()->type_name("OUT.bmp|OUT.png|-");
  // Filled from the same table FindKernel searches, so a name that passes this check is always
  // found after the parse.
  std::vector<std::string> names;
  for (const KernelName& k : KernelNames()) names.push_back(k.name);
  edges->add_option("--kernel", edges_kernel, "Kernel (default sobel):" + KernelList())
      ->check(CLI::IsMember(names))
      ->type_name("NAME");
  edges->add_option("--scale", edges_scale,
                    "Factor applied to every response: a decimal number above 0, at most 1000. "
                    "Default by kernel, so that one run is visible: " + ScaleList())
      ->type_name("S");
  edges->add_option("--steps", edges_steps,
                    "Filter runs, each on the result of the last: 1 to 1000000 (default 1)")
      ->type_name("N");
  edges->add_flag("--sync", arguments.sync, sync_help);
  edges->footer(kExitFooter);

  CLI::App* gray = app.add_subcommand("gray", "Gray picture from a colour one (a gray one is kept as it is)");
  gray->add_option("input", arguments.input, "Colour picture")->required()->type_name("IN");
  gray->add_option("output", arguments.output, "Gray picture to write")->required()->type_name("OUT.bmp|OUT.png|-");
  gray->add_flag("--sync", arguments.sync, sync_help);
  gray->footer(kExitFooter);

  std::string dissolve_steps = "20";
  std::string dissolve_restore = "0";
  CLI::App* dissolve = app.add_subcommand(
      "dissolve", "The saver's dissolve as numbered BMP files: frame 0 the picture, frame k its k-th Sobel step "
                  "(scale 0.23, as the saver)");
  dissolve->add_option("input", arguments.input, "Picture to dissolve")->required()->type_name("IN");
  dissolve->add_option("outdir", arguments.output,
                       "Folder for frame-0000.bmp, frame-0001.bmp, ... (made when missing; five digits and "
                       "more from 10000 steps on)")
      ->required()
      ->type_name("OUTDIR");
  dissolve->add_option("--steps", dissolve_steps, "Frames after frame 0: 1 to 1000000 (default 20)")
      ->type_name("N");
  dissolve->add_option("--restore-every", dissolve_restore,
                       "Restore the picture every M steps, as the saver's restore timer does: 0 to 1000000 "
                       "(default 0, never)")
      ->type_name("M");
  dissolve->add_flag("--invert", arguments.invert, "Colour-inverted frames, as the saver's inverted transfer shows them");
  dissolve->add_flag("--overwrite", arguments.overwrite,
                     "Remove the frames already in OUTDIR first (without it, such a folder is refused)");
  dissolve->add_flag("--sync", arguments.sync, sync_help);
  dissolve->add_flag("--times", arguments.times, "Print the time spent filtering and writing files");
  dissolve->footer(std::string("An animated GIF of the frames: ImageMagick's "
                               "'convert -delay 5 -loop 0 OUTDIR/frame-*.bmp dissolve.gif'. ") +
                   kExitFooter);

  ParseOutcome outcome;
  // Every refusal ends here, with one line of text and the usage status, and never sets run. Text
  // that OneLine has already escaped passes through unchanged, since no control characters are
  // left in it.
  const auto refuse = [&outcome](const std::string& text) {
    outcome.err_text = "mirvak: " + OneLineText(text) + " (mirvak --help for usage)\n";
    outcome.exit_status = kExitUsage;
    return outcome;
  };
  // A first word that is neither an option nor a command is named as such; CLI11 would
  // only ask for a command.
  const std::string first = argc > 1 ? argv[1] : "-";
  // A new subcommand must be added to this list and to the message as well, or it is refused
  // before CLI11 sees it. An empty first argument counts as an unknown command.
  if ((first.empty() || first[0] != '-') && first != "info" && first != "edges" && first != "gray" &&
      first != "dissolve") {
    return refuse("unknown command '" + first + "' (commands: info, edges, gray, dissolve)");
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 also signals help and version requests by throwing, with exit code 0.
    if (error.get_exit_code() == 0) {
      // --help or --version: CLI11 prints the text of the command it was given to.
      std::ostringstream out;
      std::ostringstream err;
      // Writing to string streams keeps CLI11 off the real standard output; the caller gets the
      // text and prints it.
      app.exit(error, out, err);
      outcome.out_text = out.str();
      outcome.exit_status = kExitSuccess;
      return outcome;
    }
    return refuse(OneLine(error.what()));
  }

  if (info->parsed()) {
    arguments.command = Command::kInfo;
  } else if (edges->parsed()) {
    arguments.command = Command::kEdges;
    // Not null: the default "sobel" is in the table and any other name has passed the membership
    // check. Renaming that row would require changing the default too.
    const KernelName* kernel = FindKernel(edges_kernel);
    arguments.kernel_name = kernel->name;
    arguments.family = kernel->family;
    arguments.kernel = kernel->kernel;
    arguments.scale = kernel->default_scale;
    // The kernel's own scale is set first and replaced only when the option was given. Counting
    // the option, not testing for empty text, means that an explicit empty value is refused
    // instead of silently taking the default.
    if (edges->count("--scale") > 0 && !ParseScale(edges_scale, arguments.scale)) {
      return refuse("--scale: '" + edges_scale + "' is not a decimal number above 0 and at most 1000");
    }
    if (!ParseWholeNumber(edges_steps, 1, kMaxSteps, arguments.steps)) {
      return refuse("--steps: '" + edges_steps + "' is not a whole number from 1 to 1000000");
    }
  } else if (gray->parsed()) {
    arguments.command = Command::kGray;
  } else {
    arguments.command = Command::kDissolve;
  }
  // Checked while parsing, so "out.jpg" is refused before any picture work starts. Dissolve is
  // left out because its output is a folder.
  if ((arguments.command == Command::kEdges || arguments.command == Command::kGray) &&
      OutputFormatOf(arguments.output) == OutputFormat::kUnknown) {
    return refuse("'" + arguments.output + "': unknown output type; the output's name ends in .bmp or .png "
                  "(a name without an extension, or - for standard output, is written as BMP)");
  }
  if (arguments.command == Command::kDissolve) {
    if (!ParseWholeNumber(dissolve_steps, 1, kMaxSteps, arguments.steps)) {
      return refuse("--steps: '" + dissolve_steps + "' is not a whole number from 1 to 1000000");
    }
    // Zero is within range here, unlike for --steps, because it means never.
    if (!ParseWholeNumber(dissolve_restore, 0, kMaxSteps, arguments.restore_every)) {
      return refuse("--restore-every: '" + dissolve_restore + "' is not a whole number from 0 to 1000000");
    }
  }
  // Set only when every check has passed, so run tells the caller that arguments is complete.
  outcome.run = true;
  return outcome;
}

}  // namespace mirvak::tool
