// The mirvak command line: its commands, options and their defaults, parsed by CLI11.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirvak::tool {

// Exit statuses of the tool, as documented in its help.
constexpr int kExitSuccess = 0;
constexpr int kExitRefusedInput = 2;  // an input file missing, unreadable or refused
constexpr int kExitNotWritten = 3;    // an output not written (nothing half-written is left)
constexpr int kExitUsage = 64;        // bad arguments (the BSD sysexits EX_USAGE)

enum class Command { kNone, kInfo, kEdges, kGray, kDissolve };

// One of the eight edge kernels, by the name the command line uses.
struct KernelName {
  const char* name;
  int32_t family;
  int32_t kernel;
  double default_scale;  // one run of the kernel on a photograph gives a visible picture
  const char* description;
};
// The eight, in kernel-number order.
const std::vector<KernelName>& KernelNames();
// The entry of that name; nullptr when there is none.
const KernelName* FindKernel(const std::string& name);

struct Arguments {
  Command command = Command::kNone;
  std::vector<std::string> inputs;  // info: every file named
  bool json = false;                // info --json
  std::string input;                // edges, gray, dissolve: IN.bmp
  std::string output;               // edges, gray: OUT.bmp; dissolve: OUTDIR
  std::string kernel_name = "sobel";
  int32_t family = 0;
  int32_t kernel = 1;
  double scale = 0.23;
  int32_t steps = 1;           // edges: filter runs; dissolve: frames after frame 0
  int32_t restore_every = 0;   // dissolve: frame k shows step k mod M; 0 never restores
  bool invert = false;         // dissolve: colour-inverted frames
  bool times = false;          // dissolve: time in the filter and in writing on stderr
  bool overwrite = false;      // dissolve: remove another run's frames from OUTDIR first
  bool sync = false;           // edges, gray, dissolve: flush every file to the disk
};

// The ranges of the numeric options, as their help states them.
constexpr int32_t kMaxSteps = 1000000;
constexpr double kMaxScale = 1000.0;

// A whole decimal number from low to high ("7", "010" is ten); false for anything else:
// empty, signs, spaces, other bases, digits out of range.
bool ParseWholeNumber(const std::string& text, int32_t low, int32_t high, int32_t& value);
// A decimal number above 0 and at most kMaxScale ("0.23", "2", ".5", "3."); false for
// anything else: empty, signs, exponents, hexadecimal, inf, nan.
bool ParseScale(const std::string& text, double& value);

// "-" in place of a file: standard input for an input, standard output for an output.
inline constexpr char kStandardStream[] = "-";

// The formats an output file is written in, by its name's extension (any case).
enum class OutputFormat { kUnknown, kBmp, kPng };
// ".bmp" → BMP, ".png" → PNG; a name without an extension or "-" (standard output) →
// BMP; any other extension unknown.
OutputFormat OutputFormatOf(const std::string& path);

// The text made fit for one line of a message: control bytes become \n, \r, \t or \xNN.
std::string OneLineText(const std::string& text);

// What parsing decided: run the command, or exit at once with the status, printing
// out_text to standard output (help, version) and err_text to standard error (one line).
struct ParseOutcome {
  bool run = false;
  int exit_status = kExitSuccess;
  std::string out_text;
  std::string err_text;
};

ParseOutcome ParseArguments(int argc, const char* const* argv, Arguments& arguments);

// The tool's version line.
const char* VersionText();

}  // namespace mirvak::tool
