// Station URLs: texts and their normal forms, key values, IPv4 addresses,
// and the URL as a kit string in a message.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/Core/Buffer.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/StationURL.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;

namespace {

TEST(StationURL, TextsTakeTheirNormalForm) {
  RunOnEe([] {
    EXPECT_STREQ(Kit::StationURL().GetURL(), "rudp:/");
    struct Case {
      const char* text;
      const char* normal;
    };
    const Case cases[] = {
        {"", ""},
        {"rudp:/", "rudp:/"},
        {"rudps:/address=10.0.0.2;port=9103;sid=1", "rudps:/address=10.0.0.2;port=9103;sid=1"},
        {"RUDP:/address=a;port=0099", "rudp:/address=a;port=99"},        // scheme case, decimal form
        {"rudp:/;;port=1;;", "rudp:/port=1"},                             // empty pairs
        {"rudp:/junk;=5;port=2", "rudp:/port=2"},                         // no "=", no key
        {"rudp:/port=1;sid=3;port=2", "rudp:/port=2;sid=3"},              // the last value, first place
        {"rudp:/PID=007;CID=1;SVCID=00;type=2", "rudp:/PID=7;CID=1;SVCID=0;type=2"},
        {"rudp:/port=abc;address=007", "rudp:/port=abc;address=007"},      // not numbers: as written
        {"no scheme here", "no scheme here"},
        {":/port=1", ":/port=1"},
    };
    for (const Case& c : cases) {
      const Kit::StationURL url(c.text);
      EXPECT_STREQ(url.GetURL(), c.normal) << c.text;
      Kit::StationURL set;
      set.SetURL(c.text);
      EXPECT_EQ(set, url) << c.text;
      EXPECT_EQ(Kit::StationURL(url), url);
    }
    EXPECT_EQ(Kit::StationURL("RUDP:/port=01;;"), Kit::StationURL("rudp:/port=1"));
    EXPECT_NE(Kit::StationURL("rudp:/port=1"), Kit::StationURL("rudps:/port=1"));
    EXPECT_NE(Kit::StationURL("rudp:/port=1;sid=2"), Kit::StationURL("rudp:/sid=2;port=1"));
  });
}

TEST(StationURL, KeysReadAndWriteInDecimal) {
  RunOnEe([] {
    Kit::StationURL url("rudps:/address=192.168.0.7;port=4659;stream=3;sid=1;PID=2;CID=1;type=2;SVCID=12");
    EXPECT_STREQ(url.GetAddress().CStr(), "192.168.0.7");
    EXPECT_EQ(url.GetPort(), 4659);
    EXPECT_EQ(url.GetStreamType(), 3u);
    EXPECT_EQ(url.GetStreamID(), 1u);
    EXPECT_EQ(url.GetPrincipalID(), 2u);
    EXPECT_EQ(url.GetConnectionID(), 1u);
    EXPECT_EQ(url.GetType(), 2u);
    EXPECT_EQ(url.GetServiceID(), 12u);

    for (const char* text : {"rudp:/", "", "rudp:/port=x", "rudp:/port=65536", "rudp:/port=99999999999", "rudp:/port="}) {
      const Kit::StationURL u(text);
      EXPECT_EQ(u.GetPort(), 0) << text;
      EXPECT_EQ(u.GetStreamID(), 0u) << text;
      EXPECT_STREQ(u.GetAddress().CStr(), "") << text;
    }

    Kit::StationURL made;
    made.SetStreamID(2);
    EXPECT_STREQ(made.GetURL(), "rudp:/sid=2");
    made.SetAddress("host");
    made.SetPort(9103);
    made.SetStreamType(3);
    made.SetType(2);
    made.SetPrincipalID(0xFFFFFFFFu);
    made.SetConnectionID(5);
    made.SetServiceID(6);
    made.SetStreamID(7);  // in place
    EXPECT_STREQ(made.GetURL(), "rudp:/sid=7;address=host;port=9103;stream=3;type=2;PID=4294967295;CID=5;SVCID=6");
    EXPECT_EQ(made.GetPrincipalID(), 0xFFFFFFFFu);
    EXPECT_FALSE(made.SetAddress("a;port=1"));  // would add a key
    EXPECT_STREQ(made.GetAddress().CStr(), "host");

    Kit::StationURL empty("");
    empty.SetPort(1);
    EXPECT_STREQ(empty.GetURL(), "rudp:/port=1");
  });
}

TEST(StationURL, IPv4AddressAndPortConvertBothWays) {
  RunOnEe([] {
    Kit::StationURL url;
    url.SetInetAddress(0x7F000001u, 9103);
    EXPECT_STREQ(url.GetURL(), "rudp:/address=127.0.0.1;port=9103");
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(url.GetInetAddress(address, port));
    EXPECT_EQ(address, 0x7F000001u);
    EXPECT_EQ(port, 9103);
    url.SetInetAddress(0xC0A8FF0Au, 1);
    ASSERT_TRUE(url.GetInetAddress(address, port));
    EXPECT_EQ(address, 0xC0A8FF0Au);
    EXPECT_STREQ(url.GetAddress().CStr(), "192.168.255.10");

    for (const char* text : {"rudp:/address=host;port=1", "rudp:/address=1.2.3;port=1", "rudp:/address=1.2.3.4.5",
                             "rudp:/address=1.2.3.256", "rudp:/address=1..3.4", "rudp:/address=1.2.3.0004", "rudp:/",
                             // a port that names no UDP port is neither 0 nor its low 16 bits (4464)
                             "rudp:/address=1.2.3.4;port=70000", "rudp:/address=1.2.3.4;port=65536",
                             "rudp:/address=1.2.3.4;port=x"}) {
      address = 5;
      port = 7;
      EXPECT_FALSE(Kit::StationURL(text).GetInetAddress(address, port)) << text;
      EXPECT_EQ(address, 5u);
      EXPECT_EQ(port, 7) << text;
    }
    ASSERT_TRUE(Kit::StationURL("rudp:/address=1.2.3.4;port=65535").GetInetAddress(address, port));
    EXPECT_EQ(port, 65535);
    ASSERT_TRUE(Kit::StationURL("rudp:/address=1.2.3.4").GetInetAddress(address, port));
    EXPECT_EQ(port, 0) << "no port";
  });
}

TEST(StationURL, TravelsAsAKitStringAndKeepsItsFlags) {
  RunOnEe([] {
    Kit::StationURL url("rudp:/address=10.1.2.3;port=4659");
    url.SetFlag(2);
    EXPECT_TRUE(url.GetFlag(2));
    EXPECT_FALSE(url.GetFlag(1));
    const Kit::StationURL copy(url);
    EXPECT_TRUE(copy.GetFlag(2));

    Kit::Message m;
    ASSERT_TRUE(url.AddToMessage(m));
    const std::string text = url.GetURL();
    EXPECT_EQ(m.GetDeclaredLength(), 2 + text.size() + 1);
    Kit::StationURL back("rudp:/sid=1");
    ASSERT_TRUE(back.ExtractFromMessage(m));
    EXPECT_EQ(back, url);
    EXPECT_FALSE(back.ExtractFromMessage(m));  // nothing left
    EXPECT_EQ(back, url);
  });
}

}  // namespace
