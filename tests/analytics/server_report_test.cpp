// The report from the server equals the report from the local file, and every kind of bad
// input ends in a clear message, a non-zero exit, and nothing marked that was not committed.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

#include "tests/analytics/server_fixture.h"

namespace brevalcore::analytics::testing {
namespace {

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (!lines.empty()) std::sort(lines.begin() + 1, lines.end());  // the header stays first
  return lines;
}

TEST_F(ServerTest, TheServersReportEqualsTheLocalOne) {
  auto db = Local("a.db", 2000);
  ASSERT_EQ(Tool({"trace", "push", "--to", url_, "--db", File("a.db")}).status, 0);
  const std::vector<std::vector<std::string>> options = {
      {"--by", "banner"},
      {"--by", "region"},
      {"--by", "asl"},
      {"--by", "week"},  // the records cross a new year: ISO weeks of both years
      {"--by", "week", "--since", "2025-12-29", "--until", "04/01/2026"},
      {"--banner", "B3", "--since", "01/01/2026"},
      {"--by", "region", "--banner", "nobody"},
  };
  for (const auto& extra : options) {
    std::vector<std::string> local{"trace", "report", "--format", "csv", "--db", File("a.db")};
    std::vector<std::string> server{"trace", "report", "--format", "csv", "--from", url_};
    local.insert(local.end(), extra.begin(), extra.end());
    server.insert(server.end(), extra.begin(), extra.end());
    const ToolRun fromFile = Tool(local), fromServer = Tool(server);
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    ASSERT_EQ(fromServer.status, 0) << fromServer.err;
    EXPECT_EQ(SortedLines(fromServer.out), SortedLines(fromFile.out)) << extra[1];
    EXPECT_GT(SortedLines(fromFile.out).size(), extra.back() == "nobody" ? 0u : 1u) << extra[1];
  }
  const ToolRun page = Tool({"trace", "report", "--format", "html", "--from", url_});
  EXPECT_EQ(page.status, 0);
  EXPECT_NE(page.out.find("<svg"), std::string::npos);
  EXPECT_EQ(page.out.find(TempPostgres::kPassword), std::string::npos) << "the page names the server, not its password";
}

// Each row spoils one thing; the push must say so, exit 1, and leave the local marks alone.
TEST_F(ServerTest, BadInputIsRefusedWithAClearMessage) {
  struct Case {
    const char* name;
    std::function<std::vector<std::string>()> spoil;  // returns the push's arguments
    std::string message;
  };
  auto exec = [&](const std::string& sql) { Connection(url_).Exec(sql); };
  auto args = [&](const std::string& url) {
    return std::vector<std::string>{"trace", "push", "--to", url, "--db", File("a.db")};
  };
  const std::vector<Case> cases = {
      {"malformed URL", [&]() { return args("localhost:5432"); },
       "malformed server address: expected a postgresql:// URI"},
      {"malformed URI", [&]() { return args("postgresql://127.0.0.1:port/x"); },
       "cannot connect: invalid integer value \"port\" for connection option \"port\""},
      {"refused login", [&]() { return args("postgresql://brevalcore:wrong@127.0.0.1:" +
                                                                std::to_string(server_->port()) + "/" + database_); },
       "password authentication failed for user \"brevalcore\""},
      {"no schema", [&]() { return args(server_->Url(server_->CreateDatabase())); },
       "the server has no brevalcore schema: run brevalcore trace init-server first"},
      {"column dropped", [&]() {
         exec("ALTER TABLE brevalcore.records DROP COLUMN asl");
         return args(url_);
       },
       "the server's schema was changed: brevalcore.records has no column \"asl\""},
      {"column retyped", [&]() {
         exec("ALTER TABLE brevalcore.daily ALTER COLUMN events TYPE integer");
         return args(url_);
       },
       "column \"events\" of brevalcore.daily is integer, not bigint"},
      {"roll-up off", [&]() {
         exec("ALTER TABLE brevalcore.records DISABLE TRIGGER roll_up");
         return args(url_);
       },
       "the roll-up trigger of brevalcore.records is gone or disabled"},
      {"newer schema", [&]() {
         exec("INSERT INTO brevalcore.schema_migrations (version, description) VALUES (99, 'later')");
         return args(url_);
       },
       "the server's schema is at version 99, newer than this brevalcore knows (" +
           std::to_string(LatestSchemaVersion()) + ")"},
      {"short key", [&]() {
         std::ofstream(File("key")) << "short";
         auto a = args(url_);
         a.insert(a.end(), {"--pseudonymise", File("key")});
         return a;
       },
       "holds 5 bytes; a key needs 16 or more"},
      {"corrupt local database", [&]() {
         auto a = args(url_);
         std::ofstream(File("bad.db")) << std::string(8192, 'z');
         a[5] = File("bad.db");
         return a;
       },
       "is not a trace database (file is not a database)"},
      {"newer local database", [&]() {
         auto a = args(url_);
         TraceDatabase::Open(File("new.db"));
         sqlite3* raw = nullptr;
         sqlite3_open(File("new.db").c_str(), &raw);
         sqlite3_exec(raw, "PRAGMA user_version=5", nullptr, nullptr, nullptr);
         sqlite3_close(raw);
         a[5] = File("new.db");
         return a;
       },
       "was written by a newer Brevalcore (trace database version 5"},
  };
  for (const auto& c : cases) {
    SetUp();  // a fresh database and folder per row
    auto db = Local("a.db", 50);
    const std::vector<std::string> arguments = c.spoil();
    const ToolRun run = Tool(arguments);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.find(TempPostgres::kPassword), std::string::npos) << c.name << ": the password is never shown";
    EXPECT_EQ(db->UnsentCount(), 50) << c.name;
    TearDown();
  }
}

TEST(ServerVersion, OnlySupportedVersionsAreAccepted) {
  struct Case {
    int version;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{{90624, "the server runs PostgreSQL 9.6; brevalcore needs PostgreSQL 12 or later"},
                                         {110022, "the server runs PostgreSQL 11.22; brevalcore needs PostgreSQL 12 or later"},
                                         {120000, ""},
                                         {150018, ""}}) {
    std::string message;
    try {
      CheckServerVersion(c.version);
    } catch (const ServerError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << c.version;
  }
}

TEST_F(ServerTest, LibpqFindsThePasswordInThePasswordFile) {
  auto db = Local("a.db", 10);
  const std::string passfile = File("pgpass");
  std::ofstream(passfile) << "127.0.0.1:" << server_->port() << ":*:" << TempPostgres::kUser << ":"
                          << TempPostgres::kPassword << "\n";
  ::chmod(passfile.c_str(), 0600);
  ::setenv("PGPASSFILE", passfile.c_str(), 1);
  const ToolRun run = Tool({"trace", "push", "--to", server_->UrlWithoutPassword(database_), "--db", File("a.db")});
  ::unsetenv("PGPASSFILE");
  EXPECT_EQ(run.status, 0) << run.err;
  ExpectExactlyOnce({db.get()});
}

}  // namespace
}  // namespace brevalcore::analytics::testing
