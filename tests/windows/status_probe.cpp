// Asks the program on 127.0.0.1:8899 for /api/status, or the route given, from a
// Windows process, for the Windows check under Wine: Linux curl is no Windows process,
// so the server cannot tell whose it is, while this client's owner is found in the TCP
// table. Prints the HTTP status and the body ("200 {...}"; the first 300 bytes of the
// status), or "000 <error>" when nothing answered.
#include <httplib.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const std::string route = argc > 1 ? argv[1] : "/api/status";
  httplib::Client client("127.0.0.1", 8899);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  const httplib::Headers headers = {{"Host", "127.0.0.1:8899"}};
  const auto reply = client.Get(route, headers);
  if (!reply) {
    std::printf("000 %s\n", httplib::to_string(reply.error()).c_str());
    return 1;
  }
  std::printf("%d %s\n", reply->status, (argc > 1 ? reply->body : reply->body.substr(0, 300)).c_str());
  return reply->status == 200 ? 0 : 1;
}
