// A Wayland connection proxy for the screen-cast portal's wlroots back end in the headless test desktop. It
// passes every message and file descriptor through unchanged, and adds one event: before each screencopy
// frame's "buffer_done" it announces the frame's shared-memory format once more as a DMA-BUF format.
//
// Why: without a GPU the compositor renders with pixman and copies frames only into shared memory, but the
// portal back end of Debian 12 refuses to start a cast unless the compositor also names a DMA-BUF format.
// With one named, it starts, and since it has no GPU to allocate DMA-BUFs either (and our stream asks for
// shared memory only), it casts from shared memory as it would on any desktop without a GPU. Nothing of the
// program under test goes through here: it talks to the portal and PipeWire as on any desktop.
//   wayland_screencopy_proxy UPSTREAM_SOCKET LISTEN_SOCKET
// It prints "listening" once the socket accepts connections, and runs until it is killed.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t display_id = 1;
constexpr uint16_t display_get_registry = 1;  // request
constexpr uint16_t display_delete_id = 1;     // event
constexpr uint16_t registry_bind = 0;         // request
constexpr uint16_t manager_capture_output = 0;
constexpr uint16_t manager_capture_output_region = 1;
constexpr uint16_t frame_buffer = 0;  // events of a screencopy frame
constexpr uint16_t frame_linux_dmabuf = 5;
constexpr uint16_t frame_buffer_done = 6;
constexpr size_t max_fds = 28;

int connect_to(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One read: the bytes and the descriptors that came with them. False when the peer closed.
bool receive(int fd, std::vector<uint8_t>& bytes, std::vector<int>& fds) {
  uint8_t buffer[65536];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * max_fds)];
  iovec iov{buffer, sizeof buffer};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  const ssize_t n = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
  if (n <= 0) return false;
  bytes.insert(bytes.end(), buffer, buffer + n);
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    const int* received = reinterpret_cast<const int*>(CMSG_DATA(c));
    fds.insert(fds.end(), received, received + count);
  }
  return true;
}

// Sends the bytes, the descriptors (at most max_fds a message) with the first of them, and closes our copies.
bool send_all(int fd, const uint8_t* data, size_t size, std::vector<int>& fds) {
  while (size > 0) {
    const size_t count = std::min(fds.size(), max_fds);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * max_fds)];
    iovec iov{const_cast<uint8_t*>(data), size};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (count > 0) {
      msg.msg_control = control;
      msg.msg_controllen = CMSG_SPACE(sizeof(int) * count);
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int) * count);
      std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * count);
    }
    const ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n <= 0) return false;
    for (size_t i = 0; i < count; ++i) close(fds[i]);
    fds.erase(fds.begin(), fds.begin() + static_cast<long>(count));
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

uint32_t word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

void put(std::vector<uint8_t>& out, uint32_t v) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), bytes, bytes + 4);
}

// The string argument at `at` (length with its NUL, then the padded bytes), and where the next argument is.
std::string string_at(const std::vector<uint8_t>& b, size_t at, size_t& next) {
  const uint32_t length = word(b, at);
  next = at + 4 + ((length + 3) & ~size_t{3});
  return std::string(reinterpret_cast<const char*>(b.data() + at + 4), length ? length - 1 : 0);
}

// wl_shm's two numbered formats differ from their DRM codes; the others are the DRM codes.
uint32_t drm_format_of(uint32_t shm_format) {
  if (shm_format == 0) return 0x34325241;  // ARGB8888
  if (shm_format == 1) return 0x34325258;  // XRGB8888
  return shm_format;
}

struct Frame {
  uint32_t format = 0, width = 0, height = 0;
};

struct Pair {
  int client = -1;
  int server = -1;
  std::vector<uint8_t> from_client, from_server;  // not yet whole messages
  std::vector<int> fds_to_server, fds_to_client;
  std::set<uint32_t> registries, managers;
  std::map<uint32_t, Frame> frames;
};

void note_request(Pair& p, const std::vector<uint8_t>& b, size_t at, uint32_t object, uint16_t opcode, size_t size) {
  if (object == display_id && opcode == display_get_registry && size >= 12) {
    p.registries.insert(word(b, at + 8));
  } else if (p.registries.count(object) && opcode == registry_bind && size >= 24) {
    size_t next = 0;
    const std::string interface = string_at(b, at + 12, next);
    if (interface == "zwlr_screencopy_manager_v1" && next + 8 <= at + size) p.managers.insert(word(b, next + 4));
  } else if (p.managers.count(object) &&
             (opcode == manager_capture_output || opcode == manager_capture_output_region) && size >= 12) {
    p.frames[word(b, at + 8)] = Frame{};
  }
}

// Appends the event to `out`, with the DMA-BUF announcement before a frame's buffer_done.
void pass_event(Pair& p, const std::vector<uint8_t>& b, size_t at, uint32_t object, uint16_t opcode, size_t size,
                std::vector<uint8_t>& out) {
  if (object == display_id && opcode == display_delete_id && size >= 12) p.frames.erase(word(b, at + 8));
  auto frame = p.frames.find(object);
  if (frame != p.frames.end()) {
    if (opcode == frame_buffer && size >= 24) {
      frame->second = Frame{drm_format_of(word(b, at + 8)), word(b, at + 12), word(b, at + 16)};
    } else if (opcode == frame_buffer_done && frame->second.width > 0) {
      put(out, object);
      put(out, (20u << 16) | frame_linux_dmabuf);
      put(out, frame->second.format);
      put(out, frame->second.width);
      put(out, frame->second.height);
    }
  }
  out.insert(out.end(), b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + size));
}

bool pump(Pair& p, bool from_client) {
  const int in = from_client ? p.client : p.server, out_fd = from_client ? p.server : p.client;
  auto& buffer = from_client ? p.from_client : p.from_server;
  auto& fds = from_client ? p.fds_to_server : p.fds_to_client;
  if (!receive(in, buffer, fds)) return false;
  std::vector<uint8_t> out;
  size_t at = 0;
  while (buffer.size() - at >= 8) {
    const uint32_t object = word(buffer, at);
    const uint32_t size_opcode = word(buffer, at + 4);
    const size_t size = size_opcode >> 16;
    const uint16_t opcode = size_opcode & 0xffff;
    if (size < 8 || buffer.size() - at < size) break;
    if (from_client) {
      note_request(p, buffer, at, object, opcode, size);
      out.insert(out.end(), buffer.begin() + static_cast<long>(at), buffer.begin() + static_cast<long>(at + size));
    } else {
      pass_event(p, buffer, at, object, opcode, size, out);
    }
    at += size;
  }
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(at));
  return out.empty() || send_all(out_fd, out.data(), out.size(), fds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s UPSTREAM_SOCKET LISTEN_SOCKET\n", argv[0]);
    return 2;
  }
  const std::string upstream = argv[1];
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", argv[2]);
  unlink(argv[2]);
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 16) != 0) {
    std::perror("listen");
    return 1;
  }
  std::printf("listening\n");
  std::fflush(stdout);
  std::vector<Pair> pairs;
  for (;;) {
    std::vector<pollfd> polled{{listener, POLLIN, 0}};
    for (const Pair& p : pairs) {
      polled.push_back({p.client, POLLIN, 0});
      polled.push_back({p.server, POLLIN, 0});
    }
    if (poll(polled.data(), polled.size(), -1) < 0) continue;
    const size_t polled_pairs = pairs.size();
    std::vector<Pair> kept;
    for (size_t i = 0; i < polled_pairs; ++i) {
      Pair& p = pairs[i];
      bool alive = true;
      if (polled[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) alive = pump(p, true);
      if (alive && (polled[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))) alive = pump(p, false);
      if (alive) {
        kept.push_back(std::move(p));
      } else {
        close(p.client);
        close(p.server);
        for (int fd : p.fds_to_client) close(fd);
        for (int fd : p.fds_to_server) close(fd);
      }
    }
    pairs = std::move(kept);
    if (polled[0].revents & POLLIN) {
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      const int server = client >= 0 ? connect_to(upstream) : -1;
      if (server >= 0) {
        Pair p;
        p.client = client;
        p.server = server;
        pairs.push_back(std::move(p));
      } else if (client >= 0) {
        close(client);
      }
    }
  }
}
