// info, edges, gray and dissolve: the image core and the filters, driven as the saver
// drives them, with every refusal and failed write reported on one line.
#include "tools/mirvak/commands.h"

#include <chrono>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "filters/edge_filter.h"
#include "filters/gray_converter.h"
#include "image/bmp_file.h"
#include "image/picture_codecs.h"
#include "image/picture_header.h"
#include "image/picture_open.h"
#include "saver/picture_folder.h"
#include "saver/dissolve.h"
#include "saver/saver.h"
#include "tools/mirvak/output_file.h"
#include "tools/mirvak/picture_report.h"
#include "tools/mirvak/progress_bar.h"

namespace mirvak::tool {

namespace {

// Runs one parsed command from input to exit status: RunCommand picks the runner, which opens its
// picture through OpenInput, works on the DibImage in memory and hands the result to an
// OutputWriter. The edges, gray and dissolve runners stop at the first failure, while info goes on
// to its next file and remembers that one failed. Refused input gives status 2 and a failed write,
// flush or filter run gives 3, with the reason put on one line by ReportError. Files written
// through an OutputWriter need FinishOutputs after the last of them, and its result becomes the
// status of the command.
void ReportError(std::FILE* err, const std::string& path, const std::string& reason) {
  std::fprintf(err, "mirvak: %s: %s\n", OneLineText(path).c_str(), OneLineText(reason).c_str());
}

// The whole of standard input, read as bytes; false when reading failed.
bool ReadStandardInput(std::vector<uint8_t>& bytes) {
#ifdef _WIN32
  // Text mode would turn CR LF pairs into LF and take a 0x1A byte for the end of input, which
  // would spoil a binary picture.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  uint8_t chunk[1 << 16];
  size_t got = 0;
  bool sniffed = false;
  while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
    // Checked before the chunk is added, so bytes never grows past the limit; input that is too
    // long counts as a failed read.
    if (bytes.size() + got > static_cast<size_t>(kMaxBlockBytes)) return false;
    bytes.insert(bytes.end(), chunk, chunk + got);
    // Bytes that start like no picture are not read on (an endless stream of zeros
    // would be read to the 2 GiB limit): the opener refuses what is there.
    if (!sniffed && bytes.size() >= 16) {
      // The header is looked at once, as soon as 16 bytes are there; later chunks are added
      // without another look.
      sniffed = true;
      PictureHeader header;
      ReadPictureHeader(bytes.data(), bytes.size(), header);
      // Leaving the loop here is no read failure: the function still returns true, and
      // OpenPictureBytes gets the bytes read so far and supplies the reason for the refusal.
      if (header.format == PictureFormat::kUnknown) break;
    }
  }
  // fread returns 0 both at the end and on an error, and only ferror tells them apart. Empty input
  // therefore returns true with no bytes, and the opener decides on it.
  return std::ferror(stdin) == 0;
}

// Every command's input: opens the picture at path ("-": standard input) into image,
// with the opener's findings in report; on refusal reports it and returns false.
bool OpenInput(DibImage& image, const std::string& path, PictureOpenReport& report, std::FILE* err) {
  if (path == kStandardStream) {
    std::vector<uint8_t> bytes;
    if (!ReadStandardInput(bytes)) {
      ReportError(err, "standard input", "could not be read to its end");
      return false;
    }
    if (OpenPictureBytes(bytes.data(), static_cast<int64_t>(bytes.size()), &image, &report) ==
        PictureOpenStatus::kOpened)
      return true;
    ReportError(err, "standard input", report.reason);
    return false;
  }
  // Asked before opening, so that a folder gets a message naming the command that does take one.
  // RunInfo has already replaced folders by their files when it comes here.
  if (IsPictureFolder(path.c_str())) {
    ReportError(err, path, "is a folder; this command takes one picture file (mirvak info takes folders)");
    return false;
  }
  if (OpenPicture(path.c_str(), &image, &report) == PictureOpenStatus::kOpened) return true;
  ReportError(err, path, report.reason);
  return false;
}

// For the commands that need the picture but not the opener's findings; a refusal is still
// reported with its reason.
bool OpenInput(DibImage& image, const std::string& path, std::FILE* err) {
  PictureOpenReport report;
  return OpenInput(image, path, report, err);
}

// The edge filter takes gray and colour pictures only.
bool Filterable(const DibImage& image, const std::string& path, std::FILE* err) {
  if (image.Kind() == kPixelGray || image.Kind() == kPixelColour) return true;
  ReportError(err, path, "two-level (1-bit) pictures cannot be filtered; only gray and colour ones");
  return false;
}

// One in-place edge filter run, as RunEdgeFilterTimed makes it; false when it failed.
bool FilterOnce(DibImage& image, int32_t family, int32_t kernel, double scale) {
  EdgeFilter filter;
  filter.SetKernel(family, kernel);
  filter.SetScale(scale);
  // SetSource and Run return 0 on success; when SetSource fails, Run is not called.
  return filter.SetSource(image) == 0 && filter.Run() == 0;
}

// Every command's output file, in the format its name's extension asks for ("-":
// standard output, as BMP).
bool WriteOutput(OutputWriter& writer, const DibImage& image, const std::string& path, std::FILE* err) {
  std::string reason;
  if (path == kStandardStream) {
#ifdef _WIN32
    // Text mode would write each 0x0A byte of the picture as CR LF and shift everything after it.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (WriteBmp(image.Block(), image.BlockSize(), stdout)) return true;
    ReportError(err, "standard output", "not written");
    return false;
  }
  // Only PNG is singled out; every other result of OutputFormatOf, kUnknown included, is written
  // as BMP below.
  if (OutputFormatOf(path) == OutputFormat::kPng) {
    std::vector<uint8_t> png;
    char encode_reason[kPictureReasonCapacity] = {};
    // The whole PNG is encoded in memory before the writer is called, so a failed encoding leaves
    // a file already at path as it was.
    if (!EncodePngWithPlatformCodecs(image, png, encode_reason)) {
      ReportError(err, path, std::string("not written: ") + encode_reason);
      return false;
    }
    const StreamWriter write_png = [&png](std::FILE* file, std::string& why) {
      // The fflush brings out errors of bytes still in the stream's buffer while this callback can
      // still report them; returning false keeps the writer from renaming the temporary file over
      // the target.
      if (std::fwrite(png.data(), 1, png.size(), file) == png.size() && std::fflush(file) == 0) return true;
      why = "write error";
      return false;
    };
    if (writer.Write(path, write_png, reason)) return true;
  } else if (writer.WriteBmp(image, path, reason)) {
    return true;
  }
  ReportError(err, path, "not written: " + reason);
  return false;
}

// The end of every command that wrote files: their folders flushed to the disk.
int FinishOutputs(OutputWriter& writer, const std::string& path, std::FILE* err) {
  std::string reason;
  // On failure the files are already in place under their names; the status says only that their
  // folder entries may not have reached the disk.
  if (writer.Finish(reason)) return kExitSuccess;
  ReportError(err, path, "written, but not flushed to the disk: " + reason);
  return kExitNotWritten;
}

// info's files: each one named, a folder's picture files in its place.
std::vector<std::string> InfoFiles(const Arguments& arguments, int& status, std::FILE* err) {
  std::vector<std::string> files;
  for (const std::string& path : arguments.inputs) {
    if (path == kStandardStream || !IsPictureFolder(path.c_str())) {
      files.push_back(path);
      continue;
    }
    const std::vector<std::string> pictures = ListPictureFiles(path.c_str());
    if (pictures.empty()) {
      ReportError(err, path, "the folder holds no picture files (.bmp, .jpg, .jpeg, .png, .gif, .tif, .tiff)");
      // An empty folder makes the whole command end with status 2, though the other inputs are
      // still listed and reported.
      status = kExitRefusedInput;
    }
    files.insert(files.end(), pictures.begin(), pictures.end());
  }
  return files;
}

int RunInfo(const Arguments& arguments, std::FILE* out, std::FILE* err) {
  int status = kExitSuccess;
  // InfoFiles runs once, before the first picture is opened, and may already have set status; the
  // loop only ever sets it to kExitRefusedInput, so a later good file cannot clear an earlier
  // refusal.
  for (const std::string& path : InfoFiles(arguments, status, err)) {
    DibImage image;
    PictureOpenReport report;
    const bool loaded = OpenInput(image, path, report, err);
    if (!loaded) status = kExitRefusedInput;
    // With --json a refused file still gets its line on out, built from the report and the
    // unopened image, besides the error on err. Without it a refused file appears on err alone.
    if (arguments.json) {
      std::fprintf(out, "%s\n", PictureJson(path, report, image).c_str());
    } else if (loaded) {
      std::fprintf(out, "%s\n", OneLineText(PictureLine(path, report, image)).c_str());
    }
  }
  return status;
}

int RunEdges(const Arguments& arguments, std::FILE* err) {
  DibImage image;
  if (!OpenInput(image, arguments.input, err) || !Filterable(image, arguments.input, err)) {
    return kExitRefusedInput;
  }
  // Each run filters the result of the run before it, since FilterOnce works in place: three steps
  // are three passes over the same image. The output is not touched until all have succeeded.
  for (int32_t step = 0; step < arguments.steps; ++step) {
    if (!FilterOnce(image, arguments.family, arguments.kernel, arguments.scale)) {
      ReportError(err, arguments.output, "not written: no memory for the filtered picture");
      return kExitNotWritten;
    }
  }
  OutputWriter writer(arguments.sync);
  if (!WriteOutput(writer, image, arguments.output, err)) return kExitNotWritten;
  return FinishOutputs(writer, arguments.output, err);
}

int RunGray(const Arguments& arguments, std::FILE* err) {
  DibImage image;
  if (!OpenInput(image, arguments.input, err)) return kExitRefusedInput;
  if (image.Kind() == kPixelBilevel) {
    ReportError(err, arguments.input, "two-level (1-bit) pictures are not converted; only colour ones");
    return kExitRefusedInput;
  }
  // A picture that is gray already skips the conversion and is written as it is, so the command
  // succeeds on it.
  if (image.Kind() == kPixelColour) {
    GrayConverter converter;
    if (converter.SetSource(image) != 0 || converter.Run() != 0) {
      ReportError(err, arguments.output, "not written: no memory for the gray picture");
      return kExitNotWritten;
    }
  }
  OutputWriter writer(arguments.sync);
  if (!WriteOutput(writer, image, arguments.output, err)) return kExitNotWritten;
  return FinishOutputs(writer, arguments.output, err);
}

// A folder for this run's frames: made when missing; one holding another run's frames
// is refused, or emptied of them with --overwrite, so that OUTDIR/frame-*.bmp is one run.
bool PrepareFrameFolder(const Arguments& arguments, std::FILE* err) {
  std::string reason;
  // Succeeds for a folder that is already there; only the last component of the path is created,
  // so a missing parent is an error.
  if (!MakeFolder(arguments.output, reason)) {
    ReportError(err, arguments.output, "no folder for the frames: " + reason);
    return false;
  }
  std::vector<std::string> names;
  if (!FolderNames(arguments.output, names, reason)) {
    ReportError(err, arguments.output, "the folder cannot be read: " + reason);
    return false;
  }
  std::vector<std::string> frames;
  for (const std::string& name : names) {
    // A folder of that name is no frame; writing that frame fails on it later.
    if (IsFrameFileName(name) && !IsFolder(JoinPath(arguments.output, name))) frames.push_back(name);
  }
  if (frames.empty()) return true;
  // Decided on the complete list, before anything is removed, so a refusal leaves the folder as it
  // was.
  if (!arguments.overwrite) {
    ReportError(err, arguments.output,
                "already holds " + std::to_string(frames.size()) +
                    " frame files of another run; --overwrite removes them first, or name an empty folder");
    return false;
  }
  for (const std::string& name : frames) {
    const std::string path = JoinPath(arguments.output, name);
    if (!RemoveFile(path, reason)) {
      ReportError(err, path, "an old frame cannot be removed: " + reason);
      // Stops at the first frame that cannot be removed; those before it are already gone.
      return false;
    }
  }
  return true;
}

int RunDissolve(const Arguments& arguments, std::FILE* err) {
  DibImage loaded;
  if (!OpenInput(loaded, arguments.input, err) || !Filterable(loaded, arguments.input, err)) {
    return kExitRefusedInput;
  }
  // Done only after the input has been opened and accepted, so a bad input neither creates the
  // folder nor removes old frames.
  if (!PrepareFrameFolder(arguments, err)) return kExitNotWritten;
  using Clock = std::chrono::steady_clock;
  Clock::duration filtering{};
  Clock::duration writing{};
  // The saver itself runs the schedule, on a frame of no size: a restore every M
  // dissolve intervals, so that frame k shows the picture after k mod M steps.
  SaverOptions options;
  options.view_mode = kViewCentred;
  // With M = 3, frames 0 to 6 show the picture after 0, 1, 2, 0, 1, 2 and 0 steps. M = 0 gives an
  // interval of 0, which stands for no restore.
  options.restore_interval_ms = static_cast<uint32_t>(arguments.restore_every) * kDissolveIntervalMs;
  SaverRandom random(1);
  Saver saver(options, random.Source());
  saver.OpenPicture(loaded);
  // The result is kept and tested inside the loop, so that a failure here is reported against the
  // path of frame 0.
  const bool started = saver.Place(FrameBuffer{nullptr, 0, 0, 0}, DrawRect{});
  saver.Begin(0);
  DibImage inverted;
  OutputWriter writer(arguments.sync);
  ProgressBar progress(err, arguments.steps);
  // Both ends count: frame 0 is the picture before any step, so steps = 30 writes 31 files.
  for (int32_t frame = 0; frame <= arguments.steps; ++frame) {
    const Clock::time_point started_at = Clock::now();
    if (frame > 0) {
      while (saver.Advance(static_cast<int64_t>(frame) * kDissolveIntervalMs) != SaverEvent::kNone) saver.FinishStep();
    }
    const DibImage& working = saver.Animation().working_image;
    // Taken before the inversion, so copying and inverting count as writing time, not as filter
    // time.
    const Clock::time_point filtered = Clock::now();
    filtering += filtered - started_at;
    const std::string path = JoinPath(arguments.output, FrameFileName(frame, arguments.steps));
    if (!started || !saver.StepsSucceeded()) {
      // Ends the progress bar before the error line, as both go to err. Frames written before this
      // one stay in the folder.
      progress.Finish();
      ReportError(err, path, "not written: no memory for the frame");
      return kExitNotWritten;
    }
    const DibImage* shown = &working;
    if (arguments.invert) {
      // The inversion goes into a copy because the saver makes its next step from the working
      // image; inverting that in place would change every later frame. CopyFrom returns 1 on
      // success.
      if (inverted.CopyFrom(working) != 1) {
        progress.Finish();
        ReportError(err, path, "not written: no memory for the frame");
        return kExitNotWritten;
      }
      InvertPixels(inverted);
      shown = &inverted;
    }
    std::string reason;
    if (!writer.WriteBmp(*shown, path, reason)) {
      progress.Finish();
      ReportError(err, path, "not written: " + reason);
      return kExitNotWritten;
    }
    writing += Clock::now() - filtered;
    progress.Show(frame);
  }
  progress.Finish();
  const Clock::time_point flushing = Clock::now();
  const int status = FinishOutputs(writer, arguments.output, err);
  // The folder flush counts as writing time too, and the times are printed even when it failed.
  writing += Clock::now() - flushing;
  if (arguments.times) {
    const auto ms = [](Clock::duration d) {
      return std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(d).count();
    };
    std::fprintf(err, "mirvak: %d frames: filter %.1f ms, writing files %.1f ms\n", arguments.steps + 1,
                 ms(filtering), ms(writing));
  }
  return status;
}

}  // namespace

std::string FrameFileName(int32_t frame, int32_t steps) {
  const int digits = static_cast<int>(std::to_string(steps).size());
  // For steps = 30 the width is 4 and frame 7 is "frame-0007.bmp"; for steps = 12000 it is 5,
  // giving "frame-00007.bmp". One width for the whole run makes the names sort in frame order.
  const int width = digits > 4 ? digits : 4;
  char name[32];
  std::snprintf(name, sizeof name, "frame-%0*d.bmp", width, static_cast<int>(frame));
  return name;
}

bool IsFrameFileName(const std::string& name) {
  const std::string head = "frame-";
  const std::string tail = ".bmp";
  // The length test comes first: it asks for at least one character between head and tail, so
  // "frame-.bmp" is refused, and it keeps the tail's start position from wrapping below zero.
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  for (size_t i = head.size(); i < name.size() - tail.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

void InvertPixels(DibImage& image) {
  // Two-level pictures and other kinds are left unchanged.
  if (image.Kind() != kPixelGray && image.Kind() != kPixelColour) return;
  // Counts pixel bytes only, while rows are Stride() apart: a colour row 5 pixels wide has 15
  // bytes to invert, and any bytes after them up to the next row are padding. The 64-bit type
  // keeps the products from overflowing on large pictures.
  const int64_t row_bytes = static_cast<int64_t>(image.Width()) * (image.Kind() == kPixelColour ? 3 : 1);
  for (int32_t y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.Bits() + static_cast<int64_t>(y) * image.Stride();
    // The complement of a byte v is 255 - v, so 0 becomes 255 and 200 becomes 55; a second call
    // restores the picture.
    for (int64_t i = 0; i < row_bytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
  }
}

int RunCommand(const Arguments& arguments, std::FILE* out, std::FILE* err) {
  switch (arguments.command) {
    case Command::kInfo: return RunInfo(arguments, out, err);
    case Command::kEdges: return RunEdges(arguments, err);
    case Command::kGray: return RunGray(arguments, err);
    case Command::kDissolve: return RunDissolve(arguments, err);
    // Command::kNone ends here, with the usage status and no message.
    default: return kExitUsage;
  }
}

}  // namespace mirvak::tool
