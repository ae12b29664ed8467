// Work started on a thread of its own while the caller goes on: a flow's requests to the
// server travel while it asks git its local questions, instead of one after the other.
#pragma once

#include <future>
#include <system_error>

namespace qel::base {

// The work's answer, asked for with get(). Where no thread can be had, the work runs when
// its answer is asked for.
template <class Work>
auto inBackground(Work work) -> std::future<decltype(work())> {
  try {
    return std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, work);
  }
}

}  // namespace qel::base
