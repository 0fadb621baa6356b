// Copyright 2026 The sleep_manager Authors
//
// Licensed under the Apache License, Version 2.0 (the "License");
// you may not use this file except in compliance with the License.
// You may obtain a copy of the License at
//
//     http://www.apache.org/licenses/LICENSE-2.0
//
// Unless required by applicable law or agreed to in writing, software
// distributed under the License is distributed on an "AS IS" BASIS,
// WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.
// See the License for the specific language governing permissions and
// limitations under the License.
// Drives the manager's change_state with requests that overlap, and checks after each quiet
// spell that every client is in the state the manager reports. Modes:
//   race       wake, sleep 30 ms later, a second wake at the first stage boundary; N trials
//   hammer     K callers sending random wake/sleep requests for T seconds, with checkpoints
//   alternate  wake and sleep one at a time, a check every M requests
// Run without arguments for the options. Prints figures; the exit status is 0 unless the
// driver itself could not run.

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lifecycle_msgs/srv/change_state.hpp"
#include "lifecycle_msgs/srv/get_state.hpp"
#include "rclcpp/rclcpp.hpp"

namespace
{

using ChangeState = lifecycle_msgs::srv::ChangeState;
using GetState = lifecycle_msgs::srv::GetState;
using Clock = std::chrono::steady_clock;

// Sends overlapping or strictly alternating change_state requests to one manager node, then
// compares the state the manager reports with the state of every listed client. The options choose
// one of three runs, and a single Driver carries it out: requests go out through its service
// clients, its own spinning thread completes the answers, and after each quiet spell a snapshot of
// manager and clients is judged. Mismatches are counted and printed but do not change the exit
// status. Transition ids and state ids are separate numberings, so 3 means activate in a request
// and active in a client's state.
constexpr uint8_t kWake = 3;
constexpr uint8_t kSleep = 4;
constexpr int kManagerSyncFailed = 0;
constexpr int kManagerSleep = 2;
constexpr int kManagerWake = 3;
constexpr int kClientInactive = 2;
constexpr int kClientActive = 3;
// Lies outside the ids used here, so it can share an int with a state id or with a 0/1 answer.
constexpr int kNoAnswer = -1;

// The defaults here are repeated by hand in the usage text, so a change to one needs the same
// change in the other.
struct Options
{
  std::string mode;
  std::string manager = "/sleep_manager";
  std::vector<std::string> clients;
  int stage_size = 4;
  int trials = 300;
  int sleep_after_ms = 30;
  int wake2_offset_ms = 100;
  int jitter_ms = 12;
  int callers = 8;
  int duration_s = 120;
  int checkpoint_s = 10;
  int think_ms = 20;
  int requests = 2000;
  int check_every = 50;
  int quiet_ms = 500;
  int stable_ms = 250;
  int answer_timeout_s = 60;
  // Zero or less turns process sampling off.
  int pid = 0;
  unsigned seed = 1;
  int show = 5;
};

const char * kUsage =
  "usage: request_driver race|hammer|alternate --clients a,b,c,... [options]\n"
  "  --manager NAME        manager node (/sleep_manager)\n"
  "  --stage-size N        clients per stage, in --clients order, for reports (4)\n"
  "  --quiet-ms N          pause after the last answer before the first look (500)\n"
  "  --stable-ms N         two identical looks this far apart count as quiet (250)\n"
  "  --answer-timeout-s N  a request unanswered this long counts as lost (60)\n"
  "  --pid N               the manager's process, for RSS, threads and fds\n"
  "  --seed N              random seed (1); --show N: mismatches printed in full (5)\n"
  "race:      --trials N (300) --sleep-after-ms N (30) --wake2-offset-ms N (100)\n"
  "           --jitter-ms N (12)\n"
  "hammer:    --callers K (8) --duration-s T (120, at most 3600) --checkpoint-s P (10)\n"
  "           --think-ms N (20): each caller pauses 0..N ms between requests\n"
  "alternate: --requests N (2000) --check-every M (50)\n";

// Reads the mode, then key and value pairs. Returns false, which makes main print the usage text,
// for an unknown mode or key, a key without a value, or a list without clients.
bool ParseOptions(const std::vector<std::string> & args, Options & o)
{
  if (args.empty()) {
    return false;
  }
  o.mode = args[0];
  if (o.mode != "race" && o.mode != "hammer" && o.mode != "alternate") {
    return false;
  }
  // Maps each integer option to the field it fills, so a new one needs only a field, an entry here
  // and a line of usage text.
  const std::map<std::string, int *> ints = {
    {"--stage-size", &o.stage_size},
    {"--trials", &o.trials},
    {"--sleep-after-ms", &o.sleep_after_ms},
    {"--wake2-offset-ms", &o.wake2_offset_ms},
    {"--jitter-ms", &o.jitter_ms},
    {"--callers", &o.callers},
    {"--duration-s", &o.duration_s},
    {"--checkpoint-s", &o.checkpoint_s},
    {"--think-ms", &o.think_ms},
    {"--requests", &o.requests},
    {"--check-every", &o.check_every},
    {"--quiet-ms", &o.quiet_ms},
    {"--stable-ms", &o.stable_ms},
    {"--answer-timeout-s", &o.answer_timeout_s},
    {"--pid", &o.pid},
    {"--show", &o.show}};
  // Steps by two because each option takes exactly one value; a trailing key with nothing after it
  // is refused.
  for (size_t i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) {
      return false;
    }
    const std::string & key = args[i];
    const std::string & value = args[i + 1];
    if (key == "--manager") {
      o.manager = value;
    } else if (key == "--clients") {
      std::stringstream list(value);
      for (std::string name; std::getline(list, name, ',');) {
        if (!name.empty()) {
          // Names are made absolute and empty pieces dropped: "a,/b,,c" gives /a, /b and /c. The
          // order is kept, since the reports cut stages out of it.
          o.clients.push_back(name[0] == '/' ? name : "/" + name);
        }
      }
    } else if (key == "--seed") {
      o.seed = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (ints.count(key) != 0) {
      *ints.at(key) = std::atoi(value.c_str());
    } else {
      return false;
    }
  }
  // Forces values into range instead of refusing them: a duration of 5000 runs for 3600 s.
  // check_every and stage_size are used as divisors later, so they must not be zero.
  o.duration_s = std::min(std::max(o.duration_s, 1), 3600);
  o.callers = std::max(o.callers, 1);
  o.checkpoint_s = std::max(o.checkpoint_s, 1);
  o.check_every = std::max(o.check_every, 1);
  o.stage_size = std::max(o.stage_size, 1);
  return !o.clients.empty();
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// "p50 .. / p90 .. / p99 .. / max .. ms (n)" of the given milliseconds.
std::string Percentiles(std::vector<double> ms)
{
  // With no samples there is no last element to read, and size() - 1 would wrap around.
  if (ms.empty()) {
    return "no samples";
  }
  // Sorts the by-value copy, so the caller's samples keep their order.
  std::sort(ms.begin(), ms.end());
  auto at = [&ms](double q) {
    // Picks the sample at index q * n, rounded down, without interpolation: of 4 samples, p50 is
    // index 2 and p99 is index 3 (3.96 cut). The min keeps the index valid even for q = 1.
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
  };
  char text[160];
  std::snprintf(
    text, sizeof(text), "p50 %.1f / p90 %.1f / p99 %.1f / max %.1f ms (%zu)", at(0.5), at(0.9),
    at(0.99), ms.back(), ms.size());
  return text;
}

// Turns the manager's state id into the word used in reports; an id without a case of its own is
// shown as "no answer", like kNoAnswer itself.
const char * ManagerLabel(int id)
{
  switch (id) {
    case kManagerWake:
      return "wake";
    case kManagerSleep:
      return "sleep";
    case 1:
      return "unsync";
    case kManagerSyncFailed:
      return "sync_failed";
    default:
      return "no answer";
  }
}

// One look at the whole system. clients follows the --clients order, with kNoAnswer for a node
// that did not reply; Quiet uses the equality to tell whether anything moved between two looks.
struct Snapshot
{
  int manager = kNoAnswer;
  std::vector<int> clients;
  bool operator==(const Snapshot & other) const
  {
    return manager == other.manager && clients == other.clients;
  }
};

// kRetryPending is kept apart from kMismatch so that a manager reporting sync_failed is tallied
// separately.
enum class Verdict
{
  kConsistent,
  kRetryPending,
  kMismatch
};

// One reading of the manager's process, t_s seconds after the run began; -1 marks a figure that
// could not be read.
struct ProcSample
{
  double t_s;
  int rss_kb;
  int threads;
  int fds;
};

// One caller's share of a hammer run, merged at the end.
struct CallerStats
{
  int sent = 0;
  int answered = 0;
  // Requests that got no answer within the timeout; once a caller has finished, sent equals
  // answered plus lost.
  int lost = 0;
  int wake_true = 0, wake_false = 0, sleep_true = 0, sleep_false = 0;
  std::vector<double> latency_ms;
};

// Owns the node, its service clients and the thread that spins them. Call WaitForServices first
// and Run only if it succeeded. Run blocks on the calling thread while the executor threads fulfil
// the futures it waits for.
class Driver
{
public:
  explicit Driver(const Options & options)
  : o_(options)
  , node_(std::make_shared<rclcpp::Node>("consistency_driver"))
  , executor_(rclcpp::ExecutorOptions(), 4)
  {
    change_ = node_->create_client<ChangeState>(o_.manager + "/change_state");
    manager_state_ = node_->create_client<GetState>(o_.manager + "/get_state");
    for (const auto & name : o_.clients) {
      client_states_.push_back(node_->create_client<GetState>(name + "/get_state"));
    }
    // Each hammer caller has a client of its own, made here: nodes are not built from threads.
    if (o_.mode == "hammer") {
      for (int i = 0; i < o_.callers; ++i) {
        callers_.push_back(node_->create_client<ChangeState>(o_.manager + "/change_state"));
      }
    }
    executor_.add_node(node_);
    // Started last, when the clients exist and the node is in the executor. The futures become
    // ready only while something spins, so without this thread each wait would run to its timeout.
    spinner_ = std::thread([this]() { executor_.spin(); });
  }

  // cancel makes spin return so that the join can finish; destroying a std::thread that is still
  // joinable would terminate the process.
  ~Driver()
  {
    executor_.cancel();
    spinner_.join();
  }

  bool WaitForServices()
  {
    // One deadline is shared by all services, so a long client list does not multiply the 30 s.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // The remaining time is held at 1 ms or more because wait_for_service takes a negative timeout
    // as "wait forever", which is what a passed deadline would yield.
    auto wait = [&deadline](rclcpp::ClientBase & client) {
      return client.wait_for_service(
        std::max<Clock::duration>(deadline - Clock::now(), std::chrono::milliseconds(1)));
    };
    bool ok = wait(*change_) && wait(*manager_state_);
    for (const auto & c : client_states_) {
      // Once one wait has failed, the && skips the remaining ones.
      ok = ok && wait(*c);
    }
    for (const auto & c : callers_) {
      ok = ok && wait(*c);
    }
    if (!ok) {
      RCLCPP_ERROR(node_->get_logger(), "the manager's or a client's services did not appear");
    }
    return ok;
  }

  int Run()
  {
    if (o_.mode == "race") {
      return Race();
    }
    if (o_.mode == "hammer") {
      return Hammer();
    }
    // ParseOptions lets only three modes through, so what is left here is "alternate".
    return Alternate();
  }

private:
  // A request on its way. The id is kept so that Await can drop the request from its client when
  // no answer comes, and the future is shared because its get() works on a const Pending.
  struct Pending
  {
    rclcpp::Client<ChangeState>::SharedPtr client;
    std::shared_future<ChangeState::Response::SharedPtr> future;
    int64_t request_id;
  };

  // Returns without waiting for the answer, which lets Race have several requests open at once.
  Pending Send(const rclcpp::Client<ChangeState>::SharedPtr & client, uint8_t transition)
  {
    auto request = std::make_shared<ChangeState::Request>();
    request->transition.id = transition;
    auto sent = client->async_send_request(request);
    return Pending{client, sent.future.share(), sent.request_id};
  }

  // 1 or 0 for the answer, kNoAnswer when none came in time.
  int Await(const Pending & p)
  {
    if (p.future.wait_for(std::chrono::seconds(o_.answer_timeout_s)) != std::future_status::ready) {
      // Removes only the client's own record, which would otherwise stay behind for each lost
      // request. It does not withdraw the request, so the manager may still act on it.
      p.client->remove_pending_request(p.request_id);
      return kNoAnswer;
    }
    return p.future.get()->success ? 1 : 0;
  }

  int Call(const rclcpp::Client<ChangeState>::SharedPtr & client, uint8_t transition)
  {
    return Await(Send(client, transition));
  }

  // Like Await, but for a state query and with a fixed 5 s limit. The future here is not shared,
  // so get() may be called only once per query.
  static int AwaitState(
    rclcpp::Client<GetState> & client, rclcpp::Client<GetState>::FutureAndRequestId & sent)
  {
    if (sent.future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      client.remove_pending_request(sent.request_id);
      return kNoAnswer;
    }
    return sent.future.get()->current_state.id;
  }

  // Sends every query before waiting for the first reply, so the states are read close together in
  // time. The waits then run one after another, so each silent node can add its own 5 s.
  Snapshot Look()
  {
    auto request = std::make_shared<GetState::Request>();
    auto manager = manager_state_->async_send_request(request);
    std::vector<rclcpp::Client<GetState>::FutureAndRequestId> sent;
    for (const auto & c : client_states_) {
      sent.push_back(c->async_send_request(std::make_shared<GetState::Request>()));
    }
    Snapshot s;
    s.manager = AwaitState(*manager_state_, manager);
    for (size_t i = 0; i < sent.size(); ++i) {
      s.clients.push_back(AwaitState(*client_states_[i], sent[i]));
    }
    return s;
  }

  // Waits until two looks agree and no client is between states; after 30 s the last look.
  Snapshot Quiet()
  {
    // Gives work that goes on after the last answer time to begin showing in the states. With the
    // defaults, Quiet takes at least 500 + 250 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(o_.quiet_ms));
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    Snapshot last = Look();
    while (rclcpp::ok() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(o_.stable_ms));
      Snapshot next = Look();
      // Two equal looks are not enough, since a client may sit in a transition state longer than
      // stable_ms. A client that does not answer also counts as unsettled. Only the clients are
      // tested here; the manager's state just has to stay the same.
      const bool settled = std::all_of(next.clients.begin(), next.clients.end(), [](int id) {
        return id == kClientActive || id == kClientInactive;
      });
      if (next == last && settled) {
        return next;
      }
      last = next;
    }
    // Reached at the deadline or when rclcpp shuts down; the reports print the count, as the look
    // returned here may show a system still moving.
    ++unsettled_;
    return last;
  }

  // Compares one look with what the manager claims. Manager 3 with clients 3 3 2 is a mismatch, as
  // is manager 2 with any client not in state 2.
  static Verdict Judge(const Snapshot & s)
  {
    if (s.manager == kManagerSyncFailed) {
      return Verdict::kRetryPending;
    }
    // Stays kNoAnswer when the manager is unsynced or silent. The return below tests for that
    // first, or else clients that were all silent would match it and pass as consistent.
    int expected = kNoAnswer;
    if (s.manager == kManagerWake) {
      expected = kClientActive;
    } else if (s.manager == kManagerSleep) {
      expected = kClientInactive;
    }
    const bool all = std::all_of(
      s.clients.begin(), s.clients.end(), [expected](int id) { return id == expected; });
    return expected != kNoAnswer && all ? Verdict::kConsistent : Verdict::kMismatch;
  }

  // "manager wake; stage 1: 3 3 3 3 | stage 2: 2 2 2 2 | ..." (client state ids by stage).
  std::string Describe(const Snapshot & s) const
  {
    std::string text = std::string("manager ") + ManagerLabel(s.manager) + ";";
    for (size_t i = 0; i < s.clients.size(); ++i) {
      if (i % static_cast<size_t>(o_.stage_size) == 0) {
        // Starts a new group at each multiple of stage_size: with 4 per stage, client index 4
        // opens " | stage 2:".
        text += (i == 0 ? " stage " : " | stage ") + std::to_string(i / o_.stage_size + 1) + ":";
      }
      text += " " + std::to_string(s.clients[i]);
    }
    return text;
  }

  // A clean "sleep" to start a trial from: sleep requests until the manager and all clients
  // agree on it.
  bool ReturnToSleep()
  {
    for (int attempt = 0; attempt < 5 && rclcpp::ok(); ++attempt) {
      // The answer is ignored, because the look that follows decides whether the attempt worked.
      Call(change_, kSleep);
      const Snapshot s = Quiet();
      // The manager's state has to be tested too, as Judge alone would also accept a consistent
      // "wake".
      if (s.manager == kManagerSleep && Judge(s) == Verdict::kConsistent) {
        return true;
      }
    }
    return false;
  }

  // kNoAnswer is tested first because -1 would otherwise count as true.
  static std::string Answer(int a) { return a == kNoAnswer ? "none" : (a ? "true" : "false"); }

  // Each trial starts from a settled sleep and sends wake, sleep and wake at set times without
  // waiting in between. It then collects the three answers, lets things go quiet and judges the
  // result.
  int Race()
  {
    std::mt19937 random(o_.seed);
    // The upper bound is held at zero or more, since the distribution needs a range that does not
    // run backwards.
    std::uniform_int_distribution<int> jitter(0, std::max(o_.jitter_ms, 0));
    int mismatches = 0, retry_pending = 0, setup_failures = 0, done = 0, shown = 0;
    // Answers per request (W, S, W2): index 0 false, 1 true, 2 none.
    int answers[3][3] = {};
    std::map<std::string, std::pair<int, int>> patterns;  // pattern -> trials, mismatches
    std::vector<double> trial_ms;
    std::vector<int> mismatch_offsets;
    const auto start = Clock::now();
    for (int trial = 1; trial <= o_.trials && rclcpp::ok(); ++trial) {
      if (!ReturnToSleep()) {
        // A trial that cannot start from sleep is used up, not repeated, and is left out of the
        // trials counted as done.
        ++setup_failures;
        continue;
      }
      const auto t0 = Clock::now();
      // With the defaults the second wake goes out 100 to 112 ms after the first; the spread lets
      // the trials hit slightly different moments.
      const int offset = o_.wake2_offset_ms + jitter(random);
      Pending w = Send(change_, kWake);
      // Both sleeps aim at points measured from t0, so the time spent sending does not push later
      // requests back.
      std::this_thread::sleep_until(t0 + std::chrono::milliseconds(o_.sleep_after_ms));
      Pending s = Send(change_, kSleep);
      std::this_thread::sleep_until(t0 + std::chrono::milliseconds(offset));
      Pending w2 = Send(change_, kWake);
      // The elements of a braced list are evaluated left to right, so the answers are awaited in
      // sending order. Each wait has its own timeout, and the trial time below includes any that
      // ran out.
      const int a[3] = {Await(w), Await(s), Await(w2)};
      trial_ms.push_back(Ms(Clock::now() - t0));
      const Snapshot snap = Quiet();
      const Verdict verdict = Judge(snap);
      std::string pattern;
      for (int i = 0; i < 3; ++i) {
        // Maps the answer to its column: 0 and 1 stay as they are and kNoAnswer goes to 2.
        ++answers[i][a[i] == kNoAnswer ? 2 : a[i]];
        pattern += std::string(i == 0 ? "W " : i == 1 ? " S " : " W2 ") + Answer(a[i]);
      }
      // Completes a key such as "W true S false W2 true, then wake", under which trials with the
      // same outcome are grouped.
      pattern += ", then " + std::string(ManagerLabel(snap.manager));
      ++patterns[pattern].first;
      ++done;
      if (verdict == Verdict::kRetryPending) {
        ++retry_pending;
      } else if (verdict == Verdict::kMismatch) {
        ++mismatches;
        ++patterns[pattern].second;
        mismatch_offsets.push_back(offset);
        // shown goes up for each mismatch, printed or not, so only the first o_.show appear in
        // full.
        if (shown++ < o_.show) {
          std::printf(
            "  mismatch in trial %d (W2 at +%d ms): W %s, S %s, W2 %s; %s\n", trial, offset,
            Answer(a[0]).c_str(), Answer(a[1]).c_str(), Answer(a[2]).c_str(),
            Describe(snap).c_str());
          std::fflush(stdout);
        }
      }
    }
    std::printf(
      "race: %d trials, %d mismatches, %d retry pending (sync_failed), %d could not return to "
      "sleep, %d looks never settled; %.0f s\n",
      done, mismatches, retry_pending, setup_failures, unsettled_, Ms(Clock::now() - start) / 1e3);
    const char * names[3] = {"W", "S", "W2"};
    for (int i = 0; i < 3; ++i) {
      std::printf(
        "  %-2s answered true %d, false %d, none %d\n", names[i], answers[i][1], answers[i][0],
        answers[i][2]);
    }
    for (const auto & p : patterns) {
      std::printf(
        "  %-44s %4d trials, %d mismatches\n", p.first.c_str(), p.second.first, p.second.second);
    }
    std::string offsets;
    for (int off : mismatch_offsets) {
      offsets += " " + std::to_string(off);
    }
    std::printf(
      "  W2 offsets (ms) of the mismatches:%s\n", offsets.empty() ? " -" : offsets.c_str());
    std::printf("  W sent to last answer: %s\n", Percentiles(trial_ms).c_str());
    return 0;
  }

  // Appends one reading of the manager's process taken from /proc, and does nothing when no pid
  // was given.
  bool SampleProc(double t_s)
  {
    if (o_.pid <= 0) {
      return false;
    }
    const std::string dir = "/proc/" + std::to_string(o_.pid);
    std::ifstream status(dir + "/status");
    // Figures start at -1 and are replaced only when their line is found or the fd directory
    // opens.
    ProcSample sample{t_s, -1, -1, -1};
    for (std::string line; std::getline(status, line);) {
      // rfind from position 0 that returns 0 means "starts with". The 6 and 8 below are the
      // lengths of the labels, and atoi skips the blanks after them and stops at the unit.
      if (line.rfind("VmRSS:", 0) == 0) {
        sample.rss_kb = std::atoi(line.c_str() + 6);
      } else if (line.rfind("Threads:", 0) == 0) {
        sample.threads = std::atoi(line.c_str() + 8);
      }
    }
    if (DIR * fd_dir = opendir((dir + "/fd").c_str())) {
      sample.fds = 0;
      while (const dirent * entry = readdir(fd_dir)) {
        // Adds 1 per entry, leaving out "." and "..".
        sample.fds += entry->d_name[0] != '.';
      }
      closedir(fd_dir);
    }
    samples_.push_back(sample);
    return sample.rss_kb >= 0;
  }

  void PrintProc() const
  {
    if (samples_.empty()) {
      return;
    }
    std::printf("  manager process over time (t s: RSS kB, threads, fds):\n   ");
    for (size_t i = 0; i < samples_.size(); ++i) {
      std::printf(
        " %.0f: %d, %d, %d%s", samples_[i].t_s, samples_[i].rss_kb, samples_[i].threads,
        samples_[i].fds, i + 1 < samples_.size() ? ";" : "\n");
      // Breaks the line after every fourth reading, except after the last, which has already ended
      // its line.
      if (i % 4 == 3 && i + 1 < samples_.size()) {
        std::printf("\n   ");
      }
    }
  }

  // Counts a look in the given totals and prints the first few mismatches.
  void Count(const Snapshot & s, const char * where, int & mismatches, int & retry, int & shown)
  {
    const Verdict v = Judge(s);
    if (v == Verdict::kRetryPending) {
      // A manager in sync_failed is tallied here and not printed, so it uses up none of the
      // o_.show lines.
      ++retry;
    } else if (v == Verdict::kMismatch) {
      ++mismatches;
      if (shown++ < o_.show) {
        std::printf("  mismatch at %s: %s\n", where, Describe(s).c_str());
        std::fflush(stdout);
      }
    }
  }

  // Runs the callers in parallel and stops them at intervals for a check. To pause, the main
  // thread sets paused and waits until each caller has parked between two requests; only then does
  // it look. Clearing paused and notifying sets them going again.
  int Hammer()
  {
    // Sized before the threads start, so each caller's reference into it stays valid. Each thread
    // writes only its own element, and the totals are read after the joins, so no lock is needed.
    std::vector<CallerStats> stats(callers_.size());
    // Atomic because callers read it without the mutex; paused and parked are only touched with
    // the mutex held.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false;
    size_t parked = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(o_.duration_s);
    SampleProc(0);

    std::vector<std::thread> threads;
    for (size_t k = 0; k < callers_.size(); ++k) {
      // k is captured by value because the loop goes on changing it while the thread runs.
      threads.emplace_back([&, k]() {
        // Gives each caller its own repeatable random sequence: seed 1 and caller 2 make 7921.
        std::mt19937 random(o_.seed * 7919u + static_cast<unsigned>(k));
        std::uniform_int_distribution<int> think(0, std::max(o_.think_ms, 0));
        CallerStats & st = stats[k];
        while (!stop.load() && rclcpp::ok()) {
          {
            std::unique_lock<std::mutex> lock(mutex);
            // Checked only between requests, so a parked caller is never waiting for an answer.
            if (paused) {
              ++parked;
              // Wakes the main thread, which is waiting for parked to reach the number of callers.
              changed.notify_all();
              changed.wait(lock, [&]() { return !paused || stop.load(); });
              --parked;
              // Goes back to the loop condition, so a caller woken by stop leaves without sending
              // again.
              continue;
            }
          }
          const uint8_t transition = random() % 2 ? kWake : kSleep;
          const auto t0 = Clock::now();
          ++st.sent;
          const int a = Call(callers_[k], transition);
          if (a == kNoAnswer) {
            ++st.lost;
          } else {
            ++st.answered;
            st.latency_ms.push_back(Ms(Clock::now() - t0));
            // Chooses the counter by request kind and answer; lost requests never get here, so a
            // is 0 or 1.
            int & count = transition == kWake ? (a ? st.wake_true : st.wake_false)
                                              : (a ? st.sleep_true : st.sleep_false);
            ++count;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(think(random)));
        }
      });
    }

    int mismatches = 0, retry = 0, shown = 0, checkpoints = 0;
    std::vector<double> pause_ms;
    auto next = start + std::chrono::seconds(o_.checkpoint_s);
    while (rclcpp::ok() && Clock::now() < end) {
      // Wakes at the end of the run if that comes before the next checkpoint; the test below then
      // skips the check, as the final look covers it.
      std::this_thread::sleep_until(std::min(next, end));
      if (Clock::now() >= end) {
        break;
      }
      const auto p0 = Clock::now();
      {
        std::unique_lock<std::mutex> lock(mutex);
        paused = true;
        // Polled, since a caller that leaves at shutdown never parks.
        while (parked != callers_.size() && rclcpp::ok()) {
          changed.wait_for(lock, std::chrono::milliseconds(100));
        }
      }
      // Time until the last caller parked, which includes finishing the requests that were open
      // when the pause began.
      pause_ms.push_back(Ms(Clock::now() - p0));
      const Snapshot s = Quiet();
      ++checkpoints;
      const std::string where = "checkpoint " + std::to_string(checkpoints) + " (t " +
                                std::to_string(static_cast<int>(Ms(Clock::now() - start) / 1e3)) +
                                " s)";
      Count(s, where.c_str(), mismatches, retry, shown);
      SampleProc(Ms(Clock::now() - start) / 1e3);
      {
        std::lock_guard<std::mutex> lock(mutex);
        paused = false;
      }
      changed.notify_all();
      // Counted from the end of the check, so the callers get a full interval of load however long
      // the look took.
      next = Clock::now() + std::chrono::seconds(o_.checkpoint_s);
    }
    stop.store(true);
    {
      // Taking the mutex between setting stop and notifying matters: a caller that has tested the
      // wait condition but is not yet asleep would otherwise miss the wake-up.
      std::lock_guard<std::mutex> lock(mutex);
      paused = false;
    }
    changed.notify_all();
    for (auto & t : threads) {
      t.join();
    }
    // Taken after the joins, when no caller can send any more; it counts as one check on top of
    // the checkpoints.
    const Snapshot final_look = Quiet();
    Count(final_look, "the end", mismatches, retry, shown);
    SampleProc(Ms(Clock::now() - start) / 1e3);

    CallerStats total;
    for (const auto & st : stats) {
      total.sent += st.sent;
      total.answered += st.answered;
      total.lost += st.lost;
      total.wake_true += st.wake_true;
      total.wake_false += st.wake_false;
      total.sleep_true += st.sleep_true;
      total.sleep_false += st.sleep_false;
      total.latency_ms.insert(total.latency_ms.end(), st.latency_ms.begin(), st.latency_ms.end());
    }
    std::printf(
      "hammer: %zu callers, %d s: %d requests, %d answered, %d unanswered after %d s; "
      "wake true %d false %d, sleep true %d false %d\n",
      callers_.size(), o_.duration_s, total.sent, total.answered, total.lost, o_.answer_timeout_s,
      total.wake_true, total.wake_false, total.sleep_true, total.sleep_false);
    std::printf(
      "  %d checks (%d checkpoints and the end): %d mismatches, %d retry pending (sync_failed), "
      "%d looks never settled; final %s\n",
      checkpoints + 1, checkpoints, mismatches, retry, unsettled_, Describe(final_look).c_str());
    std::printf("  latency: %s\n", Percentiles(total.latency_ms).c_str());
    std::printf("  time to pause all callers: %s\n", Percentiles(pause_ms).c_str());
    PrintProc();
    return 0;
  }

  // Sends one request at a time and waits for its answer before the next, so this mode never
  // overlaps requests unless one was given up as lost.
  int Alternate()
  {
    int mismatches = 0, retry = 0, shown = 0, checks = 0;
    int wake_true = 0, wake_false = 0, sleep_true = 0, sleep_false = 0, lost = 0;
    std::vector<double> wake_ms, sleep_ms;
    const auto start = Clock::now();
    SampleProc(0);
    for (int i = 0; i < o_.requests && rclcpp::ok(); ++i) {
      // Even indexes wake, so the first request is a wake.
      const uint8_t transition = i % 2 == 0 ? kWake : kSleep;
      const auto t0 = Clock::now();
      const int a = Call(change_, transition);
      const double ms = Ms(Clock::now() - t0);
      if (a == kNoAnswer) {
        ++lost;
      } else if (transition == kWake) {
        wake_ms.push_back(ms);
        ++(a ? wake_true : wake_false);
      } else {
        sleep_ms.push_back(ms);
        ++(a ? sleep_true : sleep_false);
      }
      // Checks after every M requests and after the last. An even M such as 50 always looks after
      // a sleep; an odd one such as 25 looks after a wake and a sleep in turn.
      if ((i + 1) % o_.check_every == 0 || i + 1 == o_.requests) {
        ++checks;
        const std::string where = "request " + std::to_string(i + 1);
        Count(Quiet(), where.c_str(), mismatches, retry, shown);
        SampleProc(Ms(Clock::now() - start) / 1e3);
      }
    }
    // The order does not matter here, since Percentiles sorts.
    std::vector<double> all = wake_ms;
    all.insert(all.end(), sleep_ms.begin(), sleep_ms.end());
    std::printf(
      "alternate: %d requests, %d unanswered; wake true %d false %d, sleep true %d false "
      "%d; %d checks: %d mismatches, %d retry pending, %d looks never settled; %.0f s\n",
      o_.requests, lost, wake_true, wake_false, sleep_true, sleep_false, checks, mismatches, retry,
      unsettled_, Ms(Clock::now() - start) / 1e3);
    std::printf("  latency, all:   %s\n", Percentiles(all).c_str());
    std::printf("  latency, wake:  %s\n", Percentiles(wake_ms).c_str());
    std::printf("  latency, sleep: %s\n", Percentiles(sleep_ms).c_str());
    PrintProc();
    return 0;
  }

  const Options o_;
  rclcpp::Node::SharedPtr node_;
  // Declared after node_ and before spinner_, whose thread runs its spin().
  rclcpp::executors::MultiThreadedExecutor executor_;
  std::thread spinner_;
  rclcpp::Client<ChangeState>::SharedPtr change_;
  rclcpp::Client<GetState>::SharedPtr manager_state_;
  std::vector<rclcpp::Client<GetState>::SharedPtr> client_states_;
  // One client per hammer caller; empty in the other modes, so WaitForServices then has nothing to
  // wait for here.
  std::vector<rclcpp::Client<ChangeState>::SharedPtr> callers_;
  std::vector<ProcSample> samples_;
  // Calls to Quiet that ended without a settled look. Only the thread that runs Run changes it, so
  // it needs no lock.
  int unsettled_ = 0;
};

}  // namespace

int main(int argc, char ** argv)
{
  const std::vector<std::string> args = rclcpp::init_and_remove_ros_arguments(argc, argv);
  Options options;
  // The first argument is the program's name, so parsing starts at the second.
  if (!ParseOptions(std::vector<std::string>(args.begin() + 1, args.end()), options)) {
    std::fputs(kUsage, stderr);
    rclcpp::shutdown();
    return 2;
  }
  // Stays 1 when the services do not appear, while bad arguments give 2.
  int status = 1;
  {
    // The inner block destroys the driver, and with it joins the spinning thread, before rclcpp is
    // shut down.
    Driver driver(options);
    if (driver.WaitForServices()) {
      status = driver.Run();
    }
  }
  rclcpp::shutdown();
  return status;
}
