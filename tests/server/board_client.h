#pragma once
// What the end-to-end tests say to a running server: JSON requests over loopback, and waiting
// for a run's verification.

#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace zt::servertest {

using nlohmann::json;

struct Reply {
    int status = 0;
    json body;
    std::string text;
    httplib::Headers headers;
    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

class BoardClient {
  public:
    explicit BoardClient(int port) : client_("127.0.0.1", port) {
        client_.set_connection_timeout(10);
        client_.set_read_timeout(30);
        client_.set_tcp_nodelay(true);
    }

    Reply post(const std::string& path, const std::string& body,
               const std::string& type = "application/json") {
        return reply(client_.Post(path.c_str(), body, type.c_str()));
    }
    Reply post(const std::string& path, const json& body) { return post(path, body.dump()); }
    Reply get(const std::string& path) { return reply(client_.Get(path.c_str())); }

    // The run's state once it is no longer pending (or after the bound, still pending).
    Reply settled(const std::string& id) {
        Reply run;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            run = get("/api/runs/" + id);
            if (run.status != 200 || run.body.value("status", "") != "pending") return run;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return run;
    }

  private:
    static Reply reply(const httplib::Result& result) {
        Reply out;
        if (!result) return out;
        out.status = result->status;
        out.text = result->body;
        out.headers = result->headers;
        out.body = json::parse(result->body, nullptr, false);
        return out;
    }
    httplib::Client client_;
};

// A player key as a client makes one: 64 hexadecimal digits.
inline std::string playerKey(int n) {
    std::string key = std::to_string(n);
    return std::string(64 - key.size(), 'a') + key;
}

}  // namespace zt::servertest
