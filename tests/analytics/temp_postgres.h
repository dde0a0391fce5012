#pragma once
// A real PostgreSQL server for the tests and the benchmark: a fresh cluster in a temporary
// folder, on a free local port, from the Debian package's initdb and pg_ctl. PostgreSQL refuses
// to run as root, so under root (CI) the server runs as "nobody". Password authentication over
// TCP, so that refused logins and ~/.pgpass can be tested; the data is not synced to disk. A
// watchdog process stops the server and removes its folder when this object goes, or when the
// test program dies without saying goodbye.
#include <sys/types.h>

#include <string>
#include <vector>

namespace brevalcore::analytics::testing {

class TempPostgres {
 public:
  static constexpr char kUser[] = "brevalcore";
  static constexpr char kPassword[] = "secret";

  // Creates and starts the cluster; throws std::runtime_error saying what is missing or failed.
  TempPostgres();
  ~TempPostgres();
  TempPostgres(const TempPostgres&) = delete;
  TempPostgres& operator=(const TempPostgres&) = delete;

  // postgresql://brevalcore:secret@127.0.0.1:PORT/DATABASE, or with the given password part.
  std::string Url(const std::string& database = "postgres") const;
  std::string UrlWithoutPassword(const std::string& database = "postgres") const;
  int port() const { return port_; }
  // The folder of the server's programs (psql for the benchmark).
  const std::string& bin() const { return bin_; }

  // A crash: every server process ends at once, without a checkpoint.
  void Crash();
  void Start();

  // A new empty database; returns its name.
  std::string CreateDatabase();

 private:
  void Run(const std::vector<std::string>& argv, const std::string& what) const;
  std::vector<std::string> AsServerUser(std::vector<std::string> argv) const;
  void StartWatchdog();
  std::string bin_, folder_;
  int watchdogPipe_ = -1;
  pid_t watchdog_ = -1;
  int port_ = 0;
  int databases_ = 0;
  bool asNobody_ = false;
};

// The folder of initdb and pg_ctl: $BREVALCORE_PG_BIN, else the newest /usr/lib/postgresql/*/bin.
std::string PostgresBinFolder();

}  // namespace brevalcore::analytics::testing
