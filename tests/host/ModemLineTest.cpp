// The host on a serial line with a scripted Hayes modem at the other end
// of a pseudo-terminal pair: the modem dialogue, the connected rate, a
// dropped carrier, and a modem that never answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/Fakes.h"

namespace vortan {
namespace {

std::string Config(const std::string& rate) {
  return rate +
         "\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n"
         "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)\r\nRUN 'MAIN'\r\n";
}

struct Script {
  std::string opening_rate;
  const char* connect;  // what the modem reports for the call; nullptr: it stays silent
  bool drop_carrier;    // NO CARRIER arrives in the middle of the caller's line
};

struct Outcome {
  std::string modem_saw;  // everything the host sent to the modem
  std::string log;        // the host's local screen
};

Outcome RunWithModem(const Script& s) {
  test::TempDir d;
  d.Write("VORTAN.CFG", Config(s.opening_rate));
  d.Write("MAIN.PRO", "INPUT 'Name? ' N\r\nPRINT 'Hi ' N\r\nLOGOUT\r\n");
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ::grantpt(master);
  ::unlockpt(master);
  std::string slave = ::ptsname(master);
  termios t;
  ::tcgetattr(master, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(master, TCSANOW, &t);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(d.path().c_str()) != 0) _exit(127);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    int log = ::open("host.log", O_WRONLY | O_CREAT, 0644);
    ::dup2(log, 1);
    ::dup2(log, 2);
    std::string com = "VORTAN_COM1=" + slave;
    ::putenv(com.data());
    ::execl(VORTAN_BINARY, VORTAN_BINARY, "COM1:", static_cast<char*>(nullptr));
    _exit(127);
  }
  Outcome out;
  std::string pending;  // the command line the modem is collecting
  int oks = 0;
  bool rang = false, greeted = false, done = false;
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  auto say = [&](const std::string& text) {
    ssize_t n = ::write(master, text.data(), text.size());
    (void)n;
  };
  while (!done && elapsed() < 45) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char buf[1024];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        out.modem_saw.append(buf, size_t(n));
        for (ssize_t i = 0; i < n; ++i) {
          char c = buf[i];
          if (c != '\r') {
            if (c != '\n') pending += c;
            continue;
          }
          size_t at = pending.find("AT");
          if (at != std::string::npos && s.connect && !rang) {
            say("\r\nOK\r\n");
            ++oks;
          }
          pending.clear();
        }
      }
    }
    if (s.connect && oks >= 2 && !rang) {
      say("RING\r\n");
      say(std::string(s.connect) + "\r\n");
      rang = true;
    }
    if (rang && !greeted && out.modem_saw.find("Name? ") != std::string::npos) {
      greeted = true;
      say(s.drop_carrier ? "BoNO CARRIER" : "Bob\r");
    }
    if (out.modem_saw.find("ATH\r\n") != std::string::npos &&
        out.modem_saw.find("END RUN") != std::string::npos)
      done = true;
    // A silent modem: the host gives up on its own; wait for its report.
    if (!s.connect && d.Read("host.log").find("No response from modem") != std::string::npos)
      done = true;
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(master);
  out.log = d.Read("host.log");
  return out;
}

TEST(ModemLineTest, DialogueRatesCarrierAndSilence) {
  const Script scripts[] = {
      {"2400", "CONNECT 2400", false},  // 2400 stays 2400
      {"1200", "CONNECT 2400", false},  // reopened at 2400
      {"9600", "CONNECT 2400", false},  // not examined at 9600
      {"2400", "CONNECT 2400", true},   // NO CARRIER in the middle of a line
      {"2400", nullptr, false},         // the modem stays silent: error 2
  };
  std::vector<Outcome> outcomes(std::size(scripts));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(scripts); ++i)
    threads.emplace_back([&, i] { outcomes[i] = RunWithModem(scripts[i]); });
  for (auto& t : threads) t.join();

  for (size_t i = 0; i < 4; ++i) {
    const std::string& saw = outcomes[i].modem_saw;
    // The first run creates init1 with ATS0=1, and that is what is sent.
    EXPECT_NE(saw.find("ATZ\r"), std::string::npos) << i;
    EXPECT_NE(saw.find("ATS0=1\r"), std::string::npos) << i;
  }
  EXPECT_NE(outcomes[0].modem_saw.find("BPS: 2400\r\n"), std::string::npos);
  EXPECT_NE(outcomes[1].modem_saw.find("BPS: 2400\r\n"), std::string::npos);
  EXPECT_NE(outcomes[1].log.find("INITIALIZING COM1:1200,"), std::string::npos);
  EXPECT_NE(outcomes[2].modem_saw.find("BPS: 9600\r\n"), std::string::npos);
  EXPECT_NE(outcomes[0].modem_saw.find("Hi Bob\r\n"), std::string::npos);
  EXPECT_NE(outcomes[0].modem_saw.find("END RUN: (1) Normal Exit in line 3"), std::string::npos);
  // A dropped carrier ends the call in the line input, before PRINT runs.
  EXPECT_NE(outcomes[3].modem_saw.find("END RUN: (1) Normal Exit in line 1"), std::string::npos)
      << outcomes[3].modem_saw;
  EXPECT_EQ(outcomes[3].modem_saw.find("Hi "), std::string::npos);
  EXPECT_NE(outcomes[4].log.find("(2) No response from modem"), std::string::npos)
      << outcomes[4].log;
}

}  // namespace
}  // namespace vortan
