#include <gtest/gtest.h>

#include <string>

#include "tessera/core/errors.hpp"
#include "tessera/db.hpp"

using tessera::db::Url;

namespace {

struct UrlCase {
  const char* text;
  const char* scheme;
  const char* user;
  const char* password;
  const char* host;
  const char* port;
  const char* database;
  const char* masked;
};

TEST(Url, ParsesAndMasks) {
  const UrlCase cases[] = {
      {"oracle+cx_oracle://scott:tiger@db.example:1521/ORCL", "oracle+cx_oracle", "scott", "tiger", "db.example",
       "1521", "ORCL", "oracle+cx_oracle://scott:***@db.example:1521/ORCL"},
      // The password may hold '@', '/' and ':': the credentials end at the last '@'.
      {"oracle+cx_oracle://u:p@ss/w:rd@@10.0.0.1:1521/SVC", "oracle+cx_oracle", "u", "p@ss/w:rd@", "10.0.0.1", "1521",
       "SVC", "oracle+cx_oracle://u:***@10.0.0.1:1521/SVC"},
      {"oracle+cx_oracle://u:pw@host/SVC", "oracle+cx_oracle", "u", "pw", "host", "", "SVC",
       "oracle+cx_oracle://u:***@host/SVC"},
      {"oracle+cx_oracle://u@host:1521", "oracle+cx_oracle", "u", "", "host", "1521", "",
       "oracle+cx_oracle://u@host:1521"},
      {"postgresql://[::1]:5432/db", "postgresql", "", "", "[::1]", "5432", "db", "postgresql://[::1]:5432/db"},
      {"sqlite:///relative/demo.db", "sqlite", "", "", "", "", "relative/demo.db", "sqlite:///relative/demo.db"},
      {"sqlite:////abs/p@th/demo.db", "sqlite", "", "", "", "", "/abs/p@th/demo.db", "sqlite:////abs/p@th/demo.db"},
      {"sqlite:///:memory:", "sqlite", "", "", "", "", ":memory:", "sqlite:///:memory:"},
      {"sqlite://", "sqlite", "", "", "", "", "", "sqlite://"},
      // Credentials are parsed, and masked, in sqlite URLs too.
      {"sqlite://u:p@ss/w@/data/demo.db", "sqlite", "u", "p@ss/w", "", "", "data/demo.db",
       "sqlite://u:***@/data/demo.db"},
      {"sqlite+pysqlite://u:pw@//abs/demo.db", "sqlite+pysqlite", "u", "pw", "", "", "/abs/demo.db",
       "sqlite+pysqlite://u:***@//abs/demo.db"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Url url = Url::parse(c.text);
    EXPECT_EQ(url.scheme, c.scheme);
    EXPECT_EQ(url.user, c.user);
    EXPECT_EQ(url.password, c.password);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.database, c.database);
    EXPECT_EQ(url.masked(), c.masked);
  }
}

TEST(Url, RejectsTextWithoutSchemeAndNeverQuotesIt) {
  for (const char* text : {"scott:tiger@host:1521/ORCL", "://u:secret@h/d", "", "sqlite:/x.db"}) {
    SCOPED_TRACE(text);
    try {
      (void)Url::parse(text);
      ADD_FAILURE() << "no error";
    } catch (const tessera::ValueError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.find("tiger"), std::string::npos);
      EXPECT_EQ(message.find("secret"), std::string::npos);
    }
  }
}

}  // namespace
