// Counts the packets of varnel-log's JSON batches per topic, for the
// benchmarks: subscribes at QoS 1 to a topic filter, checks that each
// batch's first packet number follows the last one of its topic, and on
// SIGINT/SIGTERM (or after --idle seconds without a message, once one came)
// prints one line per topic: "TOPIC packets N gaps G" and exits.
//
//   mqtt_count PORT FILTER [IDLE_SECONDS]
#include <mosquitto.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

namespace {

struct Topic {
    unsigned long long next = 0;
    unsigned long long packets = 0;
    unsigned long long gaps = 0;
    bool started = false;
};

std::map<std::string, Topic> topics;
volatile std::sig_atomic_t stopping = 0;
std::time_t lastMessage = 0;

void onSignal(int) { stopping = 1; }

// The number after "first": and the elements of "time":[...].
bool parseBatch(const char *text, int n, unsigned long long *first, unsigned long long *count)
{
    const std::string s(text, size_t(n));
    const size_t f = s.find("\"first\":");
    const size_t t = s.find("\"time\":[");
    if (f == std::string::npos || t == std::string::npos)
        return false;
    *first = std::strtoull(s.c_str() + f + 8, nullptr, 10);
    const size_t end = s.find(']', t);
    if (end == std::string::npos)
        return false;
    unsigned long long c = end > t + 8 ? 1 : 0;
    for (size_t i = t + 8; i < end; ++i)
        c += s[i] == ',';
    *count = c;
    return true;
}

void onMessage(mosquitto *, void *, const mosquitto_message *m)
{
    const std::string name(m->topic);
    if (name.size() < 8 || name.compare(name.size() - 8, 8, "/packets") != 0)
        return;
    unsigned long long first = 0, count = 0;
    if (!parseBatch(static_cast<const char *>(m->payload), m->payloadlen, &first, &count))
        return;
    Topic &t = topics[name];
    if (t.started && first != t.next)
        ++t.gaps;
    t.started = true;
    t.next = first + count;
    t.packets += count;
    lastMessage = std::time(nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: mqtt_count PORT FILTER [IDLE_SECONDS]\n");
        return 2;
    }
    const int idle = argc > 3 ? std::atoi(argv[3]) : 0;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    mosquitto_lib_init();
    mosquitto *m = mosquitto_new("varnel-bench-count", true, nullptr);
    mosquitto_message_callback_set(m, onMessage);
    if (mosquitto_connect(m, "127.0.0.1", std::atoi(argv[1]), 30) != MOSQ_ERR_SUCCESS
        || mosquitto_subscribe(m, nullptr, argv[2], 1) != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "mqtt_count: cannot subscribe at 127.0.0.1:%s\n", argv[1]);
        return 1;
    }
    std::printf("subscribed\n");
    std::fflush(stdout);
    while (!stopping) {
        if (mosquitto_loop(m, 100, 1) != MOSQ_ERR_SUCCESS)
            mosquitto_reconnect(m);
        if (idle > 0 && lastMessage != 0 && std::time(nullptr) - lastMessage > idle)
            break;
    }
    for (const auto &[name, t] : topics)
        std::printf("%s packets %llu gaps %llu\n", name.c_str(), t.packets, t.gaps);
    mosquitto_destroy(m);
    mosquitto_lib_cleanup();
    return 0;
}
