/*
 * Live watchers stand in one list, through which a take by one reaches the pending boxes of the
 * others.
 */
#include "host/recording/drawn_since.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace host {
namespace {

std::vector<DrawnSince*>& watchers() {
  static std::vector<DrawnSince*> all;
  return all;
}

}  // namespace

DrawnSince::DrawnSince() {
  watchers().push_back(this);
}

DrawnSince::~DrawnSince() {
  std::erase(watchers(), this);
}

platform::PixelBox DrawnSince::take(platform::Vga& vga) {
  const platform::PixelBox fresh = vga.takeDrawn();
  // This watcher is in the list too, so `pending_` gains `fresh` before it is returned and reset.
  for (DrawnSince* watcher : watchers()) watcher->pending_.add(fresh);
  return std::exchange(pending_, platform::PixelBox{});
}

}  // namespace host
