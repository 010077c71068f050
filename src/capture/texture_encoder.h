#pragma once
// The encoder thread the capture back ends run: once the first frame is captured it opens raw_video.mp4 with
// the H.264 file writer and runs the encoder ticker over the latest-texture slot. Each sample carries its
// tick's time, so ticks the encoder is too slow for are left out (the frame before lasts over them) instead
// of being owed, and the video lasts as long as the take however busy the machine is; a writer that keeps
// falling behind steps the take down (a faster preset, then half the rate). A tick that finds the texture it
// wrote last writes it as a repeat, which costs no conversion.
//
// Threads: runs on the back end's encoder thread; the capture side only publishes into the slot.

#include <filesystem>
#include <functional>
#include <memory>

#include "capture/capture_session_frame.h"
#include "capture/capture_sizes.h"
#include "capture/change_history.h"
#include "capture/frame_slot.h"
#include "common/channel.h"
#include "common/error.h"
#include "media_io/h264_file_writer.h"
#include "os/gpu/gpu.h"
#include "os/media/media.h"

namespace pv::capture {

using TextureSlot = FrameSlot<os::gpu::Texture2D>;

struct TextureEncoderInputs {
  OneShotReceiver<uint64_t> first_frame_receiver;  // the first captured frame's Unix time
  std::filesystem::path output_path;
  std::shared_ptr<os::media::DeviceManager> device_manager;
  std::shared_ptr<TextureSlot> frame_slot;
  PixelSize encoded;
  PixelSize capture;           // the slot's textures' size
  BackendTickerInputs ticker;  // its overdue rule is set to skip here
  media_io::SampleSinkWrapper wrap_sink;
  std::string log_prefix;  // "X11 capture ", "Polled capture " or "Wayland capture "
  // For a back end that knows its size and slot only from its first picture (the screen-cast stream): called
  // once the first frame arrived, it fills `capture`, `frame_slot` and `encoded`.
  std::function<void(TextureEncoderInputs&)> settle_from_first_frame;
  // Where the back end records what changed from frame to frame: only that is converted again. Without it
  // every new frame is converted whole.
  std::shared_ptr<const ChangeHistory> history;
};

// Ends with the first failure of the file: creating it, writing a frame (the ticker stops there) or finishing
// it. A stop before the first frame is no failure here: the stop sequence reports the missing frames. The
// counts the recording's metadata gives (the take's ticks, the dropped and the repeated frames) are stored in
// the ticker's shared state.
Status texture_encoder_thread(TextureEncoderInputs in);

}  // namespace pv::capture
