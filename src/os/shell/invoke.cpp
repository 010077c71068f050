#include "os/shell/invoke.h"

#include <atomic>

namespace pv::shell {

struct Responder::State {
  Sink sink;
  std::atomic<bool> settled = false;

  bool settle(bool ok, std::string text) {
    bool expected = false;
    if (!settled.compare_exchange_strong(expected, true)) return false;
    if (sink) sink(ok, std::move(text));
    return true;
  }

  ~State() {
    if (!settled.load()) settle(false, Json("the command ended without a reply").dump());
  }
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

bool Responder::resolve(const Json& value) const {
  return state_ && state_->settle(true, value.dump(-1, ' ', false, Json::error_handler_t::replace));
}
bool Responder::reject(const Json& value) const {
  return state_ && state_->settle(false, value.dump(-1, ' ', false, Json::error_handler_t::replace));
}
bool Responder::resolve_text(std::string json_text) const {
  return state_ && state_->settle(true, std::move(json_text));
}
bool Responder::reject_text(std::string json_text) const {
  return state_ && state_->settle(false, std::move(json_text));
}
bool Responder::settled() const { return !state_ || state_->settled.load(); }

bool read_pending_args(InvokeRequest& request) {
  if (!request.args_text) return true;
  request.args = Json::parse(*request.args_text, nullptr, false);
  request.args_text.reset();
  return !request.args.is_discarded();
}

}  // namespace pv::shell
