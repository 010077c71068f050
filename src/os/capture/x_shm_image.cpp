#include "os/capture/x_shm_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>

namespace pv::os::capture {

Result<std::unique_ptr<ShmImage>> ShmImage::create(::Display* display, ::Visual* visual, int depth, uint32_t width,
                                                   uint32_t height) {
  if (depth != 24 && depth != 32) return Error("unsupported colour depth " + std::to_string(depth));
  if (width == 0 || height == 0) return Error("cannot grab an empty area");
  std::unique_ptr<ShmImage> image(new ShmImage());
  image->display_ = display;
  image->visual_ = visual;
  image->depth_ = depth;
  image->capacity_width_ = width;
  image->capacity_height_ = height;
  // 24- and 32-bit visuals both grab as 32 bits a pixel.
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  image->segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (image->segment_.shmid < 0)
    return Error("cannot create a shared memory segment of " + std::to_string(bytes) + " bytes");
  image->segment_.shmaddr = static_cast<char*>(shmat(image->segment_.shmid, nullptr, 0));
  if (image->segment_.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(image->segment_.shmid, IPC_RMID, nullptr);
    image->segment_.shmaddr = nullptr;
    return Error("cannot map the shared memory segment");
  }
  image->segment_.readOnly = False;
  if (!XShmAttach(display, &image->segment_)) {
    return Error("the X server cannot attach the shared memory segment");
  }
  XSync(display, False);
  image->attached_ = true;
  // Marked for removal now: the segment goes when both sides have detached, even if this process dies.
  shmctl(image->segment_.shmid, IPC_RMID, nullptr);
  return image;
}

ShmImage::~ShmImage() {
  for (XImage* header : {image_, rows_}) {
    if (!header) continue;
    header->data = nullptr;  // the segment is not the image's to free
    XDestroyImage(header);
  }
  if (attached_ && !server_gone_) {
    XShmDetach(display_, &segment_);
    XSync(display_, False);
  }
  if (segment_.shmaddr) shmdt(segment_.shmaddr);
  if (!attached_ && segment_.shmid > 0) shmctl(segment_.shmid, IPC_RMID, nullptr);
}

bool ShmImage::grab(::Drawable drawable, int x, int y, uint32_t width, uint32_t height) {
  width = std::min(width, capacity_width_);
  height = std::min(height, capacity_height_);
  if (width == 0 || height == 0) return false;
  if (!image_ || static_cast<uint32_t>(image_->width) != width || static_cast<uint32_t>(image_->height) != height) {
    if (image_) {
      image_->data = nullptr;
      XDestroyImage(image_);
    }
    image_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, segment_.shmaddr, &segment_,
                             width, height);
    if (!image_) return false;
  }
  return XShmGetImage(display_, drawable, image_, x, y, AllPlanes) != 0;
}

bool ShmImage::grab_rows(::Drawable drawable, int x, int y, uint32_t first_row, uint32_t count) {
  if (!image_ || count == 0 || uint64_t{first_row} + count > static_cast<uint64_t>(image_->height)) return false;
  if (!rows_) {
    rows_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, segment_.shmaddr, &segment_,
                            capacity_width_, capacity_height_);
    if (!rows_) return false;
  }
  // The request names the rows' place as an offset into the segment: the header's data minus its start.
  rows_->width = image_->width;
  rows_->height = static_cast<int>(count);
  rows_->bytes_per_line = image_->bytes_per_line;
  rows_->data = image_->data + static_cast<size_t>(first_row) * static_cast<size_t>(image_->bytes_per_line);
  return XShmGetImage(display_, drawable, rows_, x, y + static_cast<int>(first_row), AllPlanes) != 0;
}

FrameView ShmImage::view() const {
  FrameView view;
  if (!image_) return view;
  view.width = static_cast<uint32_t>(image_->width);
  view.height = static_cast<uint32_t>(image_->height);
  view.row_pitch = static_cast<size_t>(image_->bytes_per_line);
  view.pixels = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(image_->data), view.row_pitch * view.height);
  view.content_width = view.width;
  view.content_height = view.height;
  return view;
}

std::optional<uint32_t> refresh_rate(::Display* display, ::Window root, const ScreenRect& rect) {
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base)) return std::nullopt;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (!resources) return std::nullopt;
  std::optional<uint32_t> best_rate;
  int64_t best_area = 0;
  for (int i = 0; i < resources->ncrtc; ++i) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
    if (!crtc) continue;
    const int64_t w = std::max<int64_t>(
        0, std::min<int64_t>(crtc->x + crtc->width, rect.x + int64_t{rect.width}) - std::max<int64_t>(crtc->x, rect.x));
    const int64_t h = std::max<int64_t>(0, std::min<int64_t>(crtc->y + crtc->height, rect.y + int64_t{rect.height}) -
                                               std::max<int64_t>(crtc->y, rect.y));
    if (crtc->mode != None && w * h > best_area) {
      for (int m = 0; m < resources->nmode; ++m) {
        const XRRModeInfo& mode = resources->modes[m];
        if (mode.id != crtc->mode || mode.hTotal == 0 || mode.vTotal == 0) continue;
        const double hz = static_cast<double>(mode.dotClock) / (static_cast<double>(mode.hTotal) * mode.vTotal);
        if (hz >= 1) {
          best_rate = static_cast<uint32_t>(std::lround(hz));
          best_area = w * h;
        }
      }
    }
    XRRFreeCrtcInfo(crtc);
  }
  XRRFreeScreenResources(resources);
  return best_rate;
}

std::optional<::Window> top_level_ancestor(::Display* display, ::Window window) {
  ::Window current = window;
  for (int depth = 0; depth < 64; ++depth) {  // window trees are shallow; the bound guards a broken reply
    ::Window root = None, parent = None;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, current, &root, &parent, &children, &count)) return std::nullopt;
    if (children) XFree(children);
    if (parent == None || parent == root) return current;
    current = parent;
  }
  return current;
}

std::optional<int> damage_event_base(::Display* display) {
  int event_base = 0, error_base = 0;
  if (!XDamageQueryExtension(display, &event_base, &error_base)) return std::nullopt;
  return event_base;
}

Result<GrabConnection> open_grab_connection() {
  PV_TRY(auto x, x11::Connection::open());
  if (!XShmQueryExtension(x->display())) return Error("the X server has no MIT-SHM extension");
  std::optional<int> damage_base = damage_event_base(x->display());
  if (!damage_base) return Error("the X server has no DAMAGE extension");
  return GrabConnection{std::move(x), *damage_base};
}

}  // namespace pv::os::capture
