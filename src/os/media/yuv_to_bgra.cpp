#include "os/media/yuv_to_bgra.h"

#include <libyuv/convert_argb.h>

namespace pv::os::media {
namespace {

const libyuv::YuvConstants* matrix_of(const AVFrame& frame) {
  if (frame.format != AV_PIX_FMT_YUV420P && frame.format != AV_PIX_FMT_YUVJ420P) return nullptr;
  const bool full = frame.color_range == AVCOL_RANGE_JPEG || frame.format == AV_PIX_FMT_YUVJ420P;
  switch (frame.colorspace) {
    case AVCOL_SPC_BT709:
      return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return full ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_SMPTE240M:
      return nullptr;
    default:
      return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
  }
}

}  // namespace

bool yuv420_to_bgra(const AVFrame& frame, uint8_t* bgra, size_t pitch) {
  const libyuv::YuvConstants* matrix = matrix_of(frame);
  if (!matrix || frame.width <= 0 || frame.height <= 0) return false;
  // libyuv's ARGB is B, G, R, A in memory: the BGRA bytes.
  return libyuv::I420ToARGBMatrix(frame.data[0], frame.linesize[0], frame.data[1], frame.linesize[1], frame.data[2],
                                  frame.linesize[2], bgra, static_cast<int>(pitch), matrix, frame.width,
                                  frame.height) == 0;
}

}  // namespace pv::os::media
