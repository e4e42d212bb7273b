// Load on zorweb: concurrent clients on the loopback mixing what a busy
// workbench page asks for as planners type (the family summary of the plan
// being typed and of the stored one, the comparison of its scenarios,
// checks, the risk simulation of 10,000 paths with its deposits, saves,
// plan reads, the deposit solver, the exact report's pages) against a real
// server on a fresh workspace. Bounded in
// time and in count; reports requests per second, p50/p99 per kind beside
// the goals (summary p99 under 20 ms, risk p99 under 150 ms), the errors,
// the server's memory at start and end, and the machine's load average
// (the machine may be shared: read the figures with it).
//
//   web_load [--zorweb PATH] [--clients N] [--seconds S] [--max-requests N] [--think-ms T]
//            [--risk-figures-only] [--quick] [--mix page|summary] [--server-cpus LIST]
//            [--server-option ARG]...  (given to zorweb, e.g. --risk-threads=4) [--sign-in]
//
// --mix summary sends one kind at a time, each for the time given, back to
// back against the same server: GETs of the page's own file "/" (a static
// file: what the server's plumbing costs), POST /api/summary of the plan
// typed, saves, plan reads; and gives the summary's p99 as a multiple of
// the static file's.
// --sign-in (with a database as --server-option --workspace=ADDRESS) adds
// a planner's account to the database before the server starts; the
// clients sign in with it and send its session cookie and request token in
// place of the token: what a firm's accounts cost each request.
// --server-cpus LIST (e.g. 0,1 or 0-1) pins the server to those cores, as
// taskset does, and the clients to the others.
//
// By default each client sends its next request as soon as it has the
// answer: the server's capacity, where a kind that is the bottleneck is
// answered as late as its queue makes it. With --think-ms T each client
// pauses between requests (a random 0 to 2T ms, T on average), as a page
// whose planner types does. With --risk-figures-only the risk requests ask
// for the chances, shortfalls and fan without the deposits that reach the
// target (solve_deposits=false): the run that the risk simulation's own
// speed goal measures, beside the page's full request.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
namespace fs = std::filesystem;

struct Options {
  std::string zorweb;
  int clients = 50;
  double seconds = 30;
  long max_requests = 2'000'000;
  double think_ms = 0;
  bool risk_figures_only = false;
  std::string mix = "page";
  std::vector<int> server_cpus;
  std::vector<std::string> server_options;
  bool sign_in = false;
};

constexpr const char* kBenchPassword = "load test password";

// zorweb account add for the load's planner, the password on its standard
// input.
bool add_bench_account(const std::string& zorweb, const std::vector<std::string>& server_options) {
  std::string workspace;
  for (const std::string& o : server_options) {
    if (o.starts_with("--workspace=")) workspace = o.substr(12);
  }
  if (workspace.empty()) return false;
  int in[2];
  if (::pipe(in) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::close(in[1]);
    std::vector<std::string> arguments{zorweb, "account", "add", "bench", "--role", "planner", "--workspace", workspace};
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  const std::string line = std::string(kBenchPassword) + "\n";
  const bool written = ::write(in[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(in[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// "0,1" or "0-3" or "0,2-3": the cores; empty when it is none of these.
std::vector<int> cpu_list(const std::string& text) {
  std::vector<int> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string part = text.substr(at, comma - at);
    const std::size_t dash = part.find('-');
    const int first = std::atoi(part.substr(0, dash).c_str());
    const int last = dash == std::string::npos ? first : std::atoi(part.substr(dash + 1).c_str());
    for (int cpu = first; cpu <= last && cpu < CPU_SETSIZE; ++cpu) out.push_back(cpu);
    at = comma + 1;
  }
  return out;
}

// Pins the calling process to `cpus`, or (with `others`) to every core
// but them.
void pin_to(const std::vector<int>& cpus, bool others) {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (int cpu = 0; cpu < cores; ++cpu) {
    const bool listed = std::find(cpus.begin(), cpus.end(), cpu) != cpus.end();
    if (listed != others) CPU_SET(cpu, &set);
  }
  if (CPU_COUNT(&set) > 0) ::sched_setaffinity(0, sizeof set, &set);
}

// The machine's load average over the last minute.
double load_average() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

// The server's resident memory, from /proc (kB): now and at its peak.
std::pair<long, long> server_memory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long rss = 0, peak = 0;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) rss = std::atol(line.c_str() + 6);
    if (line.starts_with("VmHWM:")) peak = std::atol(line.c_str() + 6);
  }
  return {rss, peak};
}

struct Server {
  pid_t pid = -1;
  int port = 0;
  std::string token = "load-test-token-0123456789";
};

Server start_server(const std::string& zorweb, const std::vector<std::string>& more, const fs::path& folder,
                    const std::vector<int>& cpus, std::string* printed_lines) {
  Server server;
  const fs::path token_file = folder / "token";
  std::ofstream(token_file) << server.token << "\n";
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  server.pid = ::fork();
  if (server.pid == 0) {
    if (!cpus.empty()) pin_to(cpus, false);
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    std::vector<std::string> arguments{zorweb, "--workspace", (folder / "ws.sqlite").string(), "--token-file",
                                       token_file.string(), "--date", "2026-03-05"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string printed;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline && printed.find("Open http://") == std::string::npos) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[1024];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    printed.append(buffer, static_cast<std::size_t>(n));
  }
  const auto at = printed.find("listening on 127.0.0.1:");
  if (at == std::string::npos) throw std::runtime_error("zorweb did not start: " + printed);
  server.port = std::stoi(printed.substr(at + 23));
  ::close(out[0]);
  *printed_lines = printed;
  return server;
}

Json two_children(int deposit) {
  auto child = [&](const char* name, const char* start, int cost) {
    return Json{{"name", name},
                {"school_start_year", start},
                {"inflation_rate", 5},
                {"student_growth_rate", 6},
                {"student_starting_balance", 2000},
                {"annual_deposits", std::vector<int>(8, deposit)},
                {"cost_groups", {{{"present_cost", cost}, {"gifts_grants", 1500}, {"years", 4}}}}};
  };
  // Two what-ifs, as a planner keeps them beside the plan.
  const Json scenarios = {
      {{"name", "7 % inflation"}, {"inflation_rate", 7}},
      {{"name", "Private college for Oren"},
       {"sum_now", 10000},
       {"children", {{{"child", "Oren"}, {"preset", "private-nonprofit-four-year"}}}}}};
  return Json{{"children", {child("Ines", "2031", 24000), child("Oren", "2036", 31000)}}, {"scenarios", scenarios}};
}

enum Kind { summary, compare, check, risk, save, plan_get, solve, report_pages, static_file, kKinds };
constexpr const char* kKindNames[] = {"summary", "compare", "check",        "risk",       "save",
                                      "plan get", "solve",  "report pages", "static file"};
// The goals: p99 in milliseconds (0: none).
constexpr double kGoalP99[] = {20, 0, 0, 150, 0, 0, 0, 0, 0};
// The summary's p99 at most this many times the static file's (--mix summary).
constexpr double kSummaryToStatic = 6;
// Of every 20 requests, what a page asks as its planner types: the summary
// of the plan typed (in the body, nothing stored) and of the stored one, 5;
// the comparison of its two scenarios, typed and stored, 2; checks, 3; the
// risk simulation, typed and stored, 2; saves, 3; plan reads, 3; the solver
// and the report's pages, 1 each.
constexpr Kind kMix[20] = {summary, summary, summary,  summary,  summary,  compare, compare, check, check, check,
                           risk,    risk,    save,     save,     save,     plan_get, plan_get, plan_get, solve,
                           report_pages};
struct Tally {
  std::vector<double> milliseconds[kKinds];
  long errors[kKinds] = {};
  std::string first_error;
};

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  options.zorweb = (fs::path(argv[0]).parent_path() / ".." / "tools" / "zorweb").string();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "web_load: " << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--zorweb") {
      options.zorweb = value();
    } else if (arg == "--clients") {
      options.clients = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--seconds") {
      options.seconds = std::min(300.0, std::max(0.1, std::atof(value().c_str())));
    } else if (arg == "--max-requests") {
      options.max_requests = std::max(1L, std::atol(value().c_str()));
    } else if (arg == "--think-ms") {
      options.think_ms = std::min(10000.0, std::max(0.0, std::atof(value().c_str())));
    } else if (arg == "--risk-figures-only") {
      options.risk_figures_only = true;
    } else if (arg == "--mix") {
      options.mix = value();
      if (options.mix != "page" && options.mix != "summary") {
        std::cerr << "web_load: --mix is page or summary\n";
        return 2;
      }
    } else if (arg == "--server-cpus") {
      options.server_cpus = cpu_list(value());
    } else if (arg == "--server-option") {
      options.server_options.push_back(value());
    } else if (arg == "--sign-in") {
      options.sign_in = true;
    } else if (arg == "--quick") {
      options.clients = 8;
      options.seconds = 2;
    } else {
      std::cerr << "usage: web_load [--zorweb PATH] [--clients N] [--seconds S] [--max-requests N] [--think-ms T]\n"
                   "                [--risk-figures-only] [--quick] [--mix page|summary] [--server-cpus LIST]\n"
                   "                [--server-option ARG]... [--sign-in]\n";
      return 2;
    }
  }

  char pattern[] = "/tmp/zorweb-load-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path folder = pattern;
  Server server;
  std::string printed;
  try {
    if (options.sign_in && !add_bench_account(options.zorweb, options.server_options)) {
      throw std::runtime_error("--sign-in needs --server-option --workspace=DATABASE, where an account can be added");
    }
    server = start_server(options.zorweb, options.server_options, folder, options.server_cpus, &printed);
    if (!options.server_cpus.empty()) pin_to(options.server_cpus, true);
  } catch (const std::exception& e) {
    std::cerr << "web_load: " << e.what() << "\n";
    fs::remove_all(folder);
    return 1;
  }
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port);
  httplib::Headers headers = {{"X-Zorweb-Token", server.token}, {"Origin", origin}};
  if (options.sign_in) {
    httplib::Client door("127.0.0.1", server.port);
    door.set_default_headers({{"Origin", origin}});
    const auto r = door.Post("/api/sign-in", Json{{"name", "bench"}, {"password", kBenchPassword}}.dump(),
                             "application/json");
    if (!r || r->status != 200) {
      std::cerr << "web_load: cannot sign in\n";
      ::kill(server.pid, SIGKILL);
      return 1;
    }
    const std::string cookie = r->get_header_value("Set-Cookie");
    headers = {{"Cookie", cookie.substr(0, cookie.find(';'))},
               {"X-Zorweb-Request-Token", Json::parse(r->body)["request_token"].get<std::string>()},
               {"Origin", origin}};
  }

  // One family per client, so that every save is based on the current
  // revision and none is a conflict.
  std::vector<std::int64_t> families;
  {
    httplib::Client setup("127.0.0.1", server.port);
    setup.set_default_headers(headers);
    for (int c = 0; c < options.clients; ++c) {
      const auto r = setup.Post("/api/families",
                                Json{{"name", "Load " + std::to_string(c)}, {"plan", two_children(5000)}}.dump(),
                                "application/json");
      if (!r || r->status != 201) {
        std::cerr << "web_load: cannot create the families\n";
        ::kill(server.pid, SIGKILL);
        return 1;
      }
      families.push_back(Json::parse(r->body)["id"]);
    }
  }
  const auto [rss_start, peak_start] = server_memory(server.pid);
  const double load_start = load_average();

  std::atomic<long> issued{0};
  std::mutex lock;
  Tally total;
  const std::string risk_more = options.risk_figures_only ? "&solve_deposits=false" : "";
  const auto start = Clock::now();
  // Every revision each client's family has reached (saves go on from it
  // in the next phase).
  std::vector<std::int64_t> revisions(static_cast<std::size_t>(options.clients), 1);
  // The clients, each asking for the kinds of `mix` (20 of them) for
  // `seconds`.
  const auto run_clients = [&](const Kind* mix, double seconds) {
  issued = 0;  // --max-requests bounds each run
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> clients;
  for (int c = 0; c < options.clients; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", server.port);
      client.set_default_headers(headers);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(30);
      const std::string path = "/api/families/" + std::to_string(families[static_cast<std::size_t>(c)]);
      std::int64_t& revision = revisions[static_cast<std::size_t>(c)];
      std::mt19937 random(static_cast<unsigned>(c) * 7919u + 1u);
      // The plan as the planner types it: the deposits change.
      const auto typed_plan = [&] { return two_children(4000 + static_cast<int>(random() % 3000)); };
      Tally mine;
      while (Clock::now() < end && issued.fetch_add(1) < options.max_requests) {
        const Kind kind = mix[random() % 20];
        const auto before = Clock::now();
        // Every other request of a kind is of the plan being typed (in the
        // body, not stored), the others of the stored family.
        const bool typed = random() % 2 == 0 || options.mix == "summary";
        auto request = [&]() -> httplib::Result {
          switch (kind) {
            case summary:
              return typed ? client.Post("/api/summary?date=2026-03-05", typed_plan().dump(), "application/json")
                           : client.Get(path + "/summary?date=2026-03-05");
            case compare:
              return typed ? client.Post("/api/compare?date=2026-03-05", typed_plan().dump(), "application/json")
                           : client.Get(path + "/compare?date=2026-03-05");
            case check:
              return client.Post("/api/check?date=2026-03-05", typed_plan().dump(), "application/json");
            case risk:
              return typed ? client.Post("/api/risk?date=2026-03-05&paths=10000" + risk_more, typed_plan().dump(),
                                         "application/json")
                           : client.Get(path + "/risk?date=2026-03-05&paths=10000" + risk_more);
            case save:
              return client.Put(path + "/plan", Json{{"base_revision", revision}, {"plan", typed_plan()}}.dump(),
                                "application/json");
            case plan_get: return client.Get(path + "/plan");
            case solve: return client.Get(path + "/solve?date=2026-03-05");
            case static_file: return client.Get("/");
            default: return client.Get(path + "/report/pages?date=2026-03-05");
          }
        };
        const httplib::Result r = request();
        const int expected = 200;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
        if (!r || r->status != expected) {
          ++mine.errors[kind];
          if (mine.first_error.empty()) {
            mine.first_error = r ? std::to_string(r->status) + " " + r->body : httplib::to_string(r.error());
          }
          continue;
        }
        if (kind == save) revision = Json::parse(r->body)["revision"];
        mine.milliseconds[kind].push_back(ms);
        if (options.think_ms > 0) {
          std::uniform_real_distribution<double> pause(0, 2 * options.think_ms);
          const auto until = std::min(end, Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                               std::chrono::duration<double, std::milli>(pause(random))));
          std::this_thread::sleep_until(until);
        }
      }
      std::lock_guard guard(lock);
      for (int k = 0; k < kKinds; ++k) {
        total.milliseconds[k].insert(total.milliseconds[k].end(), mine.milliseconds[k].begin(),
                                     mine.milliseconds[k].end());
        total.errors[k] += mine.errors[k];
      }
      if (total.first_error.empty()) total.first_error = mine.first_error;
    });
  }
  for (auto& t : clients) t.join();
  };
  if (options.mix == "summary") {
    // One kind at a time, each for the time given, back to back: the
    // static file, the summary, the saves, the plan reads.
    for (const Kind kind : {static_file, summary, save, plan_get}) {
      Kind only[20];
      std::fill(std::begin(only), std::end(only), kind);
      run_clients(only, options.seconds);
    }
  } else {
    run_clients(kMix, options.seconds);
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const auto [rss_end, peak_end] = server_memory(server.pid);
  const double load_end = load_average();
  ::kill(server.pid, SIGTERM);
  int status = 0;
  ::waitpid(server.pid, &status, 0);
  fs::remove_all(folder);

  long requests = 0, errors = 0;
  for (int k = 0; k < kKinds; ++k) {
    requests += static_cast<long>(total.milliseconds[k].size()) + total.errors[k];
    errors += total.errors[k];
  }
  std::printf("zorweb load: %d clients, %.1f s, %ld requests, %.0f requests/s, %ld errors\n", options.clients,
              elapsed, requests, static_cast<double>(requests) / elapsed, errors);
  if (options.risk_figures_only) std::printf("risk requests without the deposits (solve_deposits=false)\n");
  if (options.think_ms > 0) {
    std::printf("each client pauses %.0f ms on average between requests\n", options.think_ms);
  } else {
    std::printf("each client asks again as soon as it has its answer\n");
  }
  const auto risk_line = printed.find("zorweb: risk simulations: ");
  if (risk_line != std::string::npos) {
    std::printf("%s\n", printed.substr(risk_line, printed.find('\n', risk_line) - risk_line).c_str());
  }
  std::printf("machine: %u cores, load average %.1f at start, %.1f at end\n", std::thread::hardware_concurrency(),
              load_start, load_end);
  std::printf("%-14s %9s %9s %9s %9s %7s  %s\n", "kind", "requests", "p50 ms", "p99 ms", "max ms", "errors",
              "goal (p99)");
  for (int k = 0; k < kKinds; ++k) {
    auto& v = total.milliseconds[k];
    const double max = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    const std::size_t n = v.size();
    const double p50 = percentile(v, 0.50), p99 = percentile(v, 0.99);
    std::string goal;
    if (kGoalP99[k] > 0) {
      char text[64];
      std::snprintf(text, sizeof text, "under %.0f ms: %s", kGoalP99[k], n > 0 && p99 < kGoalP99[k] ? "met" : "missed");
      goal = text;
    }
    std::printf("%-14s %9zu %9.2f %9.2f %9.2f %7ld  %s\n", kKindNames[k], n, p50, p99, max, total.errors[k],
                goal.c_str());
  }
  if (options.mix == "summary") {
    const double summary_p99 = percentile(total.milliseconds[summary], 0.99);
    const double static_p99 = percentile(total.milliseconds[static_file], 0.99);
    const double ratio = static_p99 > 0 ? summary_p99 / static_p99 : 0;
    std::printf("summary p99 / static file p99: %.1f (goal at most %.0f: %s)\n", ratio, kSummaryToStatic,
                ratio > 0 && ratio <= kSummaryToStatic ? "met" : "missed");
  }
  if (!options.server_cpus.empty()) {
    std::printf("server on %zu core(s), the clients on the others\n", options.server_cpus.size());
  }
  std::printf("server memory: %ld kB at start, %ld kB at end (peak %ld kB)\n", rss_start, rss_end,
              std::max(peak_start, peak_end));
  if (errors > 0) std::printf("first error: %s\n", total.first_error.c_str());
  return errors == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
