// Requests travel through real proxies (tinyproxy, microsocks) as the user's configuration says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "report/http_client.h"
#include "support/form_server.h"
#include "support/proxy_env.h"
#include "support/proxy_servers.h"

namespace {

// The address the form server sees for a post that came straight from the client.
constexpr const char* kDirect = "127.0.0.1";

class ProxyRouteTest : public ::testing::Test {
  protected:
    // Both proxies must be up. Every post is answered with "0", and /pac/<name>.pac serves a
    // script for each name. "proxy" answers PROXY to tinyproxy, "socks" answers SOCKS5 to
    // microsocks, "throws" throws, and any other name answers DIRECT.
    void SetUp() override {
        ASSERT_TRUE(tinyproxy.running());
        ASSERT_TRUE(socks.running());
        server.OnPost(".*", [](const ReceivedPost&, httplib::Response& res) {
            res.set_content("0", "text/plain");
        });
        server.server().Get(R"(/pac/(\w+)\.pac)", [this](const httplib::Request& req,
                                                         httplib::Response& res) {
            std::string name = req.matches[1];
            std::string answer = name == "proxy"   ? "PROXY " + tinyproxy.address()
                                 : name == "socks" ? "SOCKS5 " + socks.address()
                                                   : "DIRECT";
            std::string body =
                "function FindProxyForURL(url, host) { " +
                (name == "throws" ? "throw new Error('no');" : "return '" + answer + "';") + " }";
            res.set_content(body, "application/x-ns-proxy-autoconfig");
        });
        server.Start();
    }

    // Manual mode with an empty ignore list and one scheme pointing at loopback on port.
    std::string Desktop(const std::string& scheme, int port) {
        return "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n[system/proxy/" + scheme +
               "]\nhost='127.0.0.1'\nport=" + std::to_string(port) + "\n";
    }
    // Auto mode whose script address is the form server's own PAC path for name.
    std::string DesktopScript(const std::string& name) {
        return "[system/proxy]\nmode='auto'\nautoconfig-url='" +
               server.url("/pac/" + name + ".pac") + "'\n";
    }

    // Posts once through `client`; the remote address the server saw, or "" when nothing came.
    std::string Route(HttpClient& client) {
        // The post count from before the request shows whether exactly one post arrived; anything
        // else returns "".
        size_t before = server.posts().size();
        FormFields fields;
        fields.emplace("state", "0");
        wchar_t response[260] = {0};
        int status = client.PostForm(L"/Api/saveToolLog", fields, response, 260);
        auto posts = server.posts();
        if (posts.size() != before + 1) return "";
        EXPECT_EQ(status, 200);
        const ReceivedPost& post = posts.back();
        bool viaTinyproxy = post.via.find(TinyProxy::kViaName) != std::string::npos;
        // Tinyproxy's Via name and its outgoing address must appear together, so the remote
        // address alone tells which proxy carried the post.
        EXPECT_EQ(viaTinyproxy, post.remoteAddr == TinyProxy::kOutgoingAddress);
        return post.remoteAddr;
    }

    HttpClient& FreshClient() {
        // Each client sits in its own unique_ptr, so the returned reference stays valid as the
        // vector grows and lives until the fixture ends.
        clients.push_back(std::make_unique<HttpClient>());
        clients.back()->Init(server.baseUrl().c_str(), L"");
        return *clients.back();
    }

    ProxyEnvironment env;
    TinyProxy tinyproxy;
    MicroSocks socks;
    FormServer server;
    std::vector<std::unique_ptr<HttpClient>> clients;
};

TEST_F(ProxyRouteTest, RequestsGoWhereTheConfigurationSendsThem) {
    if (!ProxyEnvironment::CanSetDesktop()) GTEST_SKIP() << kDesktopSettingsNeedRoot;
    const std::string viaHttp = TinyProxy::kOutgoingAddress;
    const std::string viaSocks = MicroSocks::kOutgoingAddress;
    const struct Case {
        const char* name;
        std::function<void(ProxyEnvironment&)> configure;
        std::string expected;
    } cases[] = {
        {"nothing configured", [](ProxyEnvironment&) {}, kDirect},
        {"environment http proxy",
         [&](ProxyEnvironment& env) { env.Set("http_proxy", "http://" + tinyproxy.address()); },
         viaHttp},
        {"environment socks proxy",
         [&](ProxyEnvironment& env) { env.Set("all_proxy", "socks5://" + socks.address()); },
         viaSocks},
        {"environment bypass",
         [&](ProxyEnvironment& env) {
             env.Set("http_proxy", tinyproxy.address());
             env.Set("no_proxy", "localhost,127.0.0.1");
         },
         kDirect},
        {"desktop http proxy; the environment's bypass does not count",
         [&](ProxyEnvironment& env) {
             // The environment's no_proxy names the server, yet the post still goes through
             // tinyproxy.
             env.SetDesktop(Desktop("http", tinyproxy.port()));
             env.Set("no_proxy", "127.0.0.1");
         },
         viaHttp},
        {"desktop socks proxy",
         [&](ProxyEnvironment& env) { env.SetDesktop(Desktop("socks", socks.port())); }, viaSocks},
        {"desktop ignore list; the environment's proxy does not count",
         [&](ProxyEnvironment& env) {
             std::string desktop = Desktop("http", tinyproxy.port());
             // "@as []" is six characters long, and the list put in its place names the server's
             // address. http_proxy points at an unused port, so the post arrives only if the
             // desktop list sends it direct.
             desktop.replace(desktop.find("@as []"), 6, "['localhost', '127.0.0.1']");
             env.SetDesktop(desktop);
             env.Set("http_proxy", "127.0.0.1:" + std::to_string(UnusedLoopbackPort()));
         },
         kDirect},
        {"script answers PROXY",
         [&](ProxyEnvironment& env) { env.SetDesktop(DesktopScript("proxy")); }, viaHttp},
        {"script answers SOCKS",
         [&](ProxyEnvironment& env) { env.SetDesktop(DesktopScript("socks")); }, viaSocks},
        {"script answers DIRECT",
         [&](ProxyEnvironment& env) { env.SetDesktop(DesktopScript("direct")); }, kDirect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyEnvironment scoped;  // each case starts from nothing configured
        c.configure(scoped);
        // A new client per case, so no case inherits the proxy an earlier request chose.
        EXPECT_EQ(Route(FreshClient()), c.expected);
    }
    // The proxies' own logs confirm they carried traffic, and microsocks names the server's port.
    EXPECT_NE(tinyproxy.Log().find("Request"), std::string::npos);
    EXPECT_NE(socks.Log().find("connected to 127.0.0.1:" + std::to_string(server.port())),
              std::string::npos);
}

TEST_F(ProxyRouteTest, AProxyThatIsDownFailsThePost) {
    // Neither an unused port nor a stopped tinyproxy falls back to a direct post: Route returns ""
    // both times.
    env.Set("http_proxy", "127.0.0.1:" + std::to_string(UnusedLoopbackPort()));
    EXPECT_EQ(Route(FreshClient()), "");
    tinyproxy.Stop();
    env.Set("http_proxy", tinyproxy.address());
    EXPECT_EQ(Route(FreshClient()), "");
}

// The proxy of the previous request stays when the next discovery finds no list.
TEST_F(ProxyRouteTest, ADirectOrFailingScriptKeepsThePreviousProxy) {
    if (!ProxyEnvironment::CanSetDesktop()) GTEST_SKIP() << kDesktopSettingsNeedRoot;
    // One client for all three posts, so what it chose for the first request can carry over.
    HttpClient& client = FreshClient();
    env.Set("http_proxy", tinyproxy.address());
    EXPECT_EQ(Route(client), TinyProxy::kOutgoingAddress);

    env.SetDesktop(DesktopScript("direct"));
    EXPECT_EQ(Route(client), TinyProxy::kOutgoingAddress);

    env.SetDesktop(DesktopScript("throws"));
    // With IEFIX_DEBUG_OUTPUT set, the client writes the failing WinHttpGetProxyForUrl call and
    // its code to stderr, captured here and checked below.
    setenv("IEFIX_DEBUG_OUTPUT", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Route(client), TinyProxy::kOutgoingAddress);
    std::string debugOutput = testing::internal::GetCapturedStderr();
    unsetenv("IEFIX_DEBUG_OUTPUT");
    EXPECT_NE(debugOutput.find("WinHttpGetProxyForUrl 12166\n"), std::string::npos);
}

}  // namespace
