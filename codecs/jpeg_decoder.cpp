// JPEG through libjpeg-turbo: scanlines straight into our block (or through one row
// when the picture is turned), its memory limited, the scans counted, and the caller's
// cancellation checked by the progress monitor, which libjpeg calls through every
// pass over the data, also while it consumes a progressive file's scans.
// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "codecs/native_decoders.h"

namespace mirvak {

namespace {

// More scans than any encoder writes (a progressive file has about ten): a file with
// thousands of tiny scans makes libjpeg redo its whole picture once for each.
constexpr int32_t kMaxScans = 1000;

enum class JpegStop : int32_t { kNone, kError, kCutOff, kTooManyScans, kOverMemory, kCancelled };

struct JpegSession {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  JpegStop stop = JpegStop::kNone;
  char message[JMSG_LENGTH_MAX] = {};
  const PictureSink* sink = nullptr;
};

JpegSession& SessionOf(j_common_ptr info) { return *static_cast<JpegSession*>(info->client_data); }

[[noreturn]] void OnError(j_common_ptr info) {
  JpegSession& session = SessionOf(info);
  if (session.stop == JpegStop::kNone) {
    // Beyond the memory limit libjpeg asks for backing store, which this build has not.
    const int code = info->err->msg_code;
    session.stop = code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY ? JpegStop::kOverMemory
                                                                                : JpegStop::kError;
    info->err->format_message(info, session.message);
  }
  std::longjmp(session.jump, 1);  // NOLINT(cert-err52-cpp): libjpeg's way out, see RunJpeg
}

// Warnings: the one that says the data ended before the picture makes the file cut
// off; the others (a damaged stretch libjpeg skipped) are what photo viewers show too.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
    SessionOf(info).stop = JpegStop::kCutOff;
    std::longjmp(SessionOf(info).jump, 1);  // NOLINT(cert-err52-cpp): as above
  }
}

void OnProgress(j_common_ptr info) {
  JpegSession& session = SessionOf(info);
  if (session.sink->Cancelled()) {
    session.stop = JpegStop::kCancelled;
    std::longjmp(session.jump, 1);  // NOLINT(cert-err52-cpp): libjpeg's way out, see RunJpeg
  }
  if (info->is_decompressor != 0 &&
      reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
    session.stop = JpegStop::kTooManyScans;
    std::longjmp(session.jump, 1);  // NOLINT(cert-err52-cpp): libjpeg's way out, see RunJpeg
  }
}

// CMYK and YCCK come out as CMYK; Adobe's files (the marker says so) store the inks
// inverted, as almost every CMYK JPEG does.
void CmykToRgb(const uint8_t* cmyk, uint8_t* rgb, int32_t width, bool inverted) {
  for (int32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    const uint32_t k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int c = 0; c < 3; ++c) {
      const uint32_t ink = inverted ? cmyk[c] : 255u - cmyk[c];
      rgb[c] = static_cast<uint8_t>((ink * k + 127) / 255);
    }
  }
}

// The decode proper. libjpeg reports an error only by calling error_exit, which must
// not return: it jumps back here, so this function holds nothing that needs a
// destructor, and the row buffer is the caller's.
PictureOpenStatus RunJpeg(JpegSession& session, const uint8_t* data, size_t size, const PictureHeader& header,
                          PictureSink& sink, std::vector<uint8_t>& row, int32_t& scale) {
  jpeg_decompress_struct& info = session.info;
  if (setjmp(session.jump) != 0) return PictureOpenStatus::kRefused;  // NOLINT(cert-err52-cpp): see above
  jpeg_create_decompress(&info);
  // Creating clears every field but the error manager and the client data: the progress
  // monitor (the scan count, cancellation while scans are consumed) is set after it.
  info.client_data = &session;
  info.progress = &session.progress;
  // Every segment but the frame and scan headers is skipped unread: the orientation has
  // come from the header already, and no marker payload is kept in memory.
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    session.stop = JpegStop::kCutOff;
    return PictureOpenStatus::kRefused;
  }
  const bool gray = info.num_components == 1 || info.jpeg_color_space == JCS_GRAYSCALE;
  const int32_t kind = gray ? kPixelGray : kPixelColour;
  if (!sink.SizeFits(info.image_width, info.image_height, kind)) return PictureOpenStatus::kRefused;
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  scale = ReducedScaleDenominator(static_cast<int32_t>(info.image_width), static_cast<int32_t>(info.image_height),
                                  header.orientation, sink.Options(), 8);
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned int>(scale);
  info.dct_method = JDCT_ISLOW;
  jpeg_calc_output_dimensions(&info);
  const auto width = static_cast<int32_t>(info.output_width);
  const auto height = static_cast<int32_t>(info.output_height);
  if (!sink.Begin(width, height, kind, header.orientation)) return PictureOpenStatus::kRefused;
  // libjpeg's own memory (a progressive file's coefficients for the whole picture, the
  // largest part) within what the sink allows beside the block; beyond it libjpeg asks
  // for backing store, which this build refuses.
  info.mem->max_memory_to_use = static_cast<long>(sink.MemoryAllowance());
  jpeg_start_decompress(&info);
  const int32_t channels = info.out_color_components;
  row.resize(static_cast<size_t>(width) * static_cast<size_t>(channels));
  const bool direct = !cmyk && sink.DirectRow(0) != nullptr;
  const bool inverted = info.saw_Adobe_marker != 0;
  uint8_t* colour_row = row.data();
  for (int32_t y = 0; y < height; ++y) {
    if (sink.Cancelled()) {
      session.stop = JpegStop::kCancelled;
      return PictureOpenStatus::kRefused;
    }
    JSAMPROW target = direct ? sink.DirectRow(y) : row.data();
    if (jpeg_read_scanlines(&info, &target, 1) != 1) {
      session.stop = JpegStop::kCutOff;
      return PictureOpenStatus::kRefused;
    }
    if (direct) continue;
    if (cmyk) {
      // In place: each pixel's three bytes land at or before its four.
      CmykToRgb(row.data(), colour_row, width, inverted);
      sink.PutRows(colour_row, 0, y, 1, DecodedLayout::kRgb);
    } else {
      sink.PutRows(row.data(), 0, y, 1, gray ? DecodedLayout::kGray : DecodedLayout::kBgr);
    }
  }
  jpeg_finish_decompress(&info);
  return PictureOpenStatus::kOpened;
}

}  // namespace

PictureOpenStatus DecodeJpeg(const uint8_t* data, size_t size, const PictureHeader& header, PictureSink& sink,
                             DibImage& image) {
  auto* session = new JpegSession();
  session->sink = &sink;
  session->info.err = jpeg_std_error(&session->error);
  session->error.error_exit = OnError;
  session->error.emit_message = OnMessage;
  session->progress.progress_monitor = OnProgress;
  std::vector<uint8_t> row;
  int32_t scale = 1;
  const PictureOpenStatus result = RunJpeg(*session, data, size, header, sink, row, scale);
  const JpegStop stop = session->stop;
  char message[JMSG_LENGTH_MAX];
  std::memcpy(message, session->message, sizeof message);
  jpeg_destroy_decompress(&session->info);
  delete session;
  if (result == PictureOpenStatus::kOpened && stop == JpegStop::kNone) {
    return sink.Finish(image, "libjpeg-turbo", scale);
  }
  switch (stop) {
    case JpegStop::kCancelled: return sink.Cancel();
    case JpegStop::kCutOff: return sink.Refuse("is cut off");
    case JpegStop::kTooManyScans: return sink.Refuse("is damaged", "more than 1000 scans");
    case JpegStop::kOverMemory: return sink.Refuse("is too large to decode within the memory limit");
    case JpegStop::kError: return sink.Refuse("is damaged", message);
    case JpegStop::kNone: break;
  }
  // A refusal the sink gave already (the size).
  return PictureOpenStatus::kRefused;
}

}  // namespace mirvak
