// The command line through CLI11: subcommands with their own --help, and exceptions
// kept inside ParseArguments, which answers with plain values.
#include "tools/mirvak/arguments.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <sstream>

namespace mirvak::tool {

namespace {

constexpr int32_t kMaxSteps = 1000000;

// The exit statuses, as every help text ends.
constexpr char kExitFooter[] =
    "Exit status: 0 done; 2 an input file is missing, unreadable or refused (the reason is "
    "printed); 3 an output file was not written (no half-written file is left); 64 bad "
    "arguments.";

std::string KernelList() {
  std::string list;
  for (const KernelName& k : KernelNames()) {
    list += std::string("\n  ") + k.name + ": " + k.description;
  }
  return list;
}

// One line: CLI11's messages can carry a newline of their own.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

const std::vector<KernelName>& KernelNames() {
  static const std::vector<KernelName> names = {
      {"difference", 0, 0, "|right difference| + |upward difference| (pair)"},
      {"sobel", 0, 1, "|Sobel x| + |Sobel y| (pair; the saver's kernel)"},
      {"roberts", 0, 2, "|Roberts cross, both diagonals| (pair)"},
      {"diagonal", 1, 3, "one diagonal difference (single)"},
      {"laplace4", 1, 4, "4-neighbour Laplacian (single)"},
      {"laplace8", 1, 5, "8-neighbour Laplacian (single)"},
      {"corner", 1, 6, "[1 -2 1]x[1 -2 1], corners and checks (single)"},
      {"compass", 2, 7, "strongest of eight compass masks"},
  };
  return names;
}

const KernelName* FindKernel(const std::string& name) {
  for (const KernelName& k : KernelNames()) {
    if (name == k.name) return &k;
  }
  return nullptr;
}

const char* VersionText() { return "mirvak 1.0 (MirvakScr picture tool)"; }

ParseOutcome ParseArguments(int argc, const char* const* argv, Arguments& arguments) {
  arguments = Arguments{};
  CLI::App app{"mirvak: the MirvakScr picture tool. Inspects BMP files, makes edge and gray "
               "pictures, and renders the saver's dissolve frame by frame.",
               "mirvak"};
  app.set_version_flag("--version", VersionText(), "Print the version and exit");
  app.require_subcommand(1);
  app.footer(kExitFooter);

  CLI::App* info = app.add_subcommand("info", "What the reader makes of each BMP file");
  info->add_option("files", arguments.inputs, "BMP files")->required()->type_name("FILE.bmp");
  info->add_flag("--json", arguments.json, "One JSON object per file, one per line");
  info->footer(kExitFooter);

  std::string edges_kernel = "sobel";
  double edges_scale = 0.23;
  int32_t edges_steps = 1;
  CLI::App* edges = app.add_subcommand("edges", "Edge picture: N runs of an edge filter");
  edges->add_option("input", arguments.input, "Picture to filter")->required()->type_name("IN.bmp");
  edges->add_option("output", arguments.output, "Edge picture to write")->required()->type_name("OUT.bmp");
  std::vector<std::string> names;
  for (const KernelName& k : KernelNames()) names.push_back(k.name);
  edges->add_option("--kernel", edges_kernel, "Kernel (default sobel):" + KernelList())
      ->check(CLI::IsMember(names))
      ->type_name("NAME");
  edges->add_option("--scale", edges_scale, "Factor applied to every response (default 0.23)")
      ->type_name("S");
  edges->add_option("--steps", edges_steps, "Filter runs, each on the result of the last (default 1)")
      ->check(CLI::Range(1, kMaxSteps))
      ->type_name("N");
  edges->footer(kExitFooter);

  CLI::App* gray = app.add_subcommand("gray", "Gray picture from a colour one (a gray one is kept as it is)");
  gray->add_option("input", arguments.input, "Colour picture")->required()->type_name("IN.bmp");
  gray->add_option("output", arguments.output, "Gray picture to write")->required()->type_name("OUT.bmp");
  gray->footer(kExitFooter);

  int32_t dissolve_steps = 20;
  CLI::App* dissolve = app.add_subcommand(
      "dissolve", "The saver's dissolve as numbered BMP files: frame 0 the picture, frame k its k-th Sobel step");
  dissolve->add_option("input", arguments.input, "Picture to dissolve")->required()->type_name("IN.bmp");
  dissolve->add_option("outdir", arguments.output, "Folder for frame-0000.bmp, frame-0001.bmp, ... (made when missing)")
      ->required()
      ->type_name("OUTDIR");
  dissolve->add_option("--steps", dissolve_steps, "Frames after frame 0 (default 20)")
      ->check(CLI::Range(1, kMaxSteps))
      ->type_name("N");
  dissolve->add_option("--restore-every", arguments.restore_every,
                       "Restore the picture every M steps, as the saver's restore timer does (default 0, never)")
      ->check(CLI::Range(0, kMaxSteps))
      ->type_name("M");
  dissolve->add_flag("--invert", arguments.invert, "Colour-inverted frames, as the saver's inverted transfer shows them");
  dissolve->add_flag("--times", arguments.times, "Print the time spent filtering and writing files");
  dissolve->footer(std::string("An animated GIF of the frames: ImageMagick's "
                               "'convert -delay 5 -loop 0 OUTDIR/frame-*.bmp dissolve.gif'. ") +
                   kExitFooter);

  ParseOutcome outcome;
  // A first word that is neither an option nor a command is named as such; CLI11 would
  // only ask for a command.
  const std::string first = argc > 1 ? argv[1] : "-";
  if (first[0] != '-' && first != "info" && first != "edges" && first != "gray" && first != "dissolve") {
    outcome.err_text = std::string("mirvak: unknown command '") + first +
                       "' (commands: info, edges, gray, dissolve; mirvak --help for usage)\n";
    outcome.exit_status = kExitUsage;
    return outcome;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    std::ostringstream out;
    std::ostringstream err;
    if (error.get_exit_code() == 0) {
      // --help or --version: CLI11 prints the text of the command it was given to.
      app.exit(error, out, err);
      outcome.out_text = out.str();
      outcome.exit_status = kExitSuccess;
    } else {
      outcome.err_text = "mirvak: " + OneLine(error.what()) + " (mirvak --help for usage)\n";
      outcome.exit_status = kExitUsage;
    }
    return outcome;
  }

  if (info->parsed()) {
    arguments.command = Command::kInfo;
  } else if (edges->parsed()) {
    arguments.command = Command::kEdges;
    const KernelName* kernel = FindKernel(edges_kernel);
    arguments.kernel_name = kernel->name;
    arguments.family = kernel->family;
    arguments.kernel = kernel->kernel;
    if (!std::isfinite(edges_scale)) {
      outcome.err_text = "mirvak: --scale: " + std::to_string(edges_scale) + " is not a finite number\n";
      outcome.exit_status = kExitUsage;
      return outcome;
    }
    arguments.scale = edges_scale;
    arguments.steps = edges_steps;
  } else if (gray->parsed()) {
    arguments.command = Command::kGray;
  } else {
    arguments.command = Command::kDissolve;
    arguments.steps = dissolve_steps;
  }
  outcome.run = true;
  return outcome;
}

}  // namespace mirvak::tool
