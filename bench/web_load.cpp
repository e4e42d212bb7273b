// Load on zorweb: concurrent clients on the loopback mixing what a busy
// workbench page asks for (plan reads, checks, saves, the exact report as
// page texts, printer bytes and PDF, the model's numbers) against a real
// server on a fresh workspace. Bounded in time and in count; reports
// requests per second, p50/p99 per kind, the errors and the server's memory
// at start and end.
//
//   web_load [--zorweb PATH] [--clients N] [--seconds S] [--max-requests N] [--quick]

#include <fcntl.h>
#include <poll.h>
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
};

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

Server start_server(const std::string& zorweb, const fs::path& folder) {
  Server server;
  const fs::path token_file = folder / "token";
  std::ofstream(token_file) << server.token << "\n";
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  server.pid = ::fork();
  if (server.pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    const std::string workspace = (folder / "ws.sqlite").string();
    const std::string token = token_file.string();
    ::execl(zorweb.c_str(), zorweb.c_str(), "--workspace", workspace.c_str(), "--token-file", token.c_str(),
            static_cast<char*>(nullptr));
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
  return Json{{"children", {child("Ines", "2031", 24000), child("Oren", "2036", 31000)}}};
}

enum Kind { plan_get, check, save, report_pages, report_printer, report_pdf, numbers, kKinds };
constexpr const char* kKindNames[] = {"plan get",       "check", "save",   "report pages",
                                      "report printer", "pdf",   "numbers"};
// Of every 20 requests: 7 plan reads, 4 checks (the page checks as the
// planner types), 3 saves, 2 page reports, 2 printer reports, a PDF and the
// numbers as CSV.
constexpr Kind kMix[20] = {plan_get, plan_get, plan_get, plan_get, plan_get, plan_get, plan_get,
                           check,    check,    check,    check,    save,     save,     save,
                           report_pages, report_pages, report_printer, report_printer, report_pdf, numbers};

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
    } else if (arg == "--quick") {
      options.clients = 8;
      options.seconds = 2;
    } else {
      std::cerr << "usage: web_load [--zorweb PATH] [--clients N] [--seconds S] [--max-requests N] [--quick]\n";
      return 2;
    }
  }

  char pattern[] = "/tmp/zorweb-load-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path folder = pattern;
  Server server;
  try {
    server = start_server(options.zorweb, folder);
  } catch (const std::exception& e) {
    std::cerr << "web_load: " << e.what() << "\n";
    fs::remove_all(folder);
    return 1;
  }
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port);
  const httplib::Headers headers = {{"X-Zorweb-Token", server.token}, {"Origin", origin}};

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

  std::atomic<long> issued{0};
  std::mutex lock;
  Tally total;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
  std::vector<std::thread> clients;
  for (int c = 0; c < options.clients; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", server.port);
      client.set_default_headers(headers);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(30);
      const std::string path = "/api/families/" + std::to_string(families[static_cast<std::size_t>(c)]);
      std::int64_t revision = 1;
      std::mt19937 random(static_cast<unsigned>(c) * 7919u + 1u);
      Tally mine;
      while (Clock::now() < end && issued.fetch_add(1) < options.max_requests) {
        const Kind kind = kMix[random() % 20];
        const auto before = Clock::now();
        auto request = [&]() -> httplib::Result {
          switch (kind) {
            case plan_get: return client.Get(path + "/plan");
            case save:
              return client.Put(path + "/plan",
                                Json{{"base_revision", revision},
                                     {"plan", two_children(4000 + static_cast<int>(random() % 3000))}}
                                    .dump(),
                                "application/json");
            case check:
              return client.Post("/api/check?date=2026-03-05",
                                 two_children(4000 + static_cast<int>(random() % 3000)).dump(), "application/json");
            case report_pages: return client.Get(path + "/report/pages?date=2026-03-05");
            case report_pdf: return client.Get(path + "/report/pdf?date=2026-03-05");
            case numbers: return client.Get(path + "/export/numbers.csv?date=2026-03-05");
            default: return client.Get(path + "/report/printer?date=2026-03-05");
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
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const auto [rss_end, peak_end] = server_memory(server.pid);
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
  std::printf("%-16s %9s %9s %9s %9s %7s\n", "kind", "requests", "p50 ms", "p99 ms", "max ms", "errors");
  for (int k = 0; k < kKinds; ++k) {
    auto& v = total.milliseconds[k];
    const double max = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    const std::size_t n = v.size();
    const double p50 = percentile(v, 0.50), p99 = percentile(v, 0.99);
    std::printf("%-16s %9zu %9.2f %9.2f %9.2f %7ld\n", kKindNames[k], n, p50, p99, max, total.errors[k]);
  }
  std::printf("server memory: %ld kB at start, %ld kB at end (peak %ld kB)\n", rss_start, rss_end,
              std::max(peak_start, peak_end));
  if (errors > 0) std::printf("first error: %s\n", total.first_error.c_str());
  return errors == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
