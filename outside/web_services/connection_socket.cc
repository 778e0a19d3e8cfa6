#include "outside/web_services/connection_socket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace web {
namespace {

// An end of a connection as the kernel's tables print it: the address's 32-bit words in
// the machine's order, then the port, in hexadecimal ("0100007F:1F90" is 127.0.0.1:8080).
bool TableText(std::string_view address, int port, std::string* text) {
    const std::string numeric(address);
    uint32_t words[4] = {0, 0, 0, 0};
    int count = 0;
    if (inet_pton(AF_INET, numeric.c_str(), words) == 1)
        count = 1;
    else if (inet_pton(AF_INET6, numeric.c_str(), words) == 1)
        count = 4;
    else
        return false;
    char part[16];
    text->clear();
    for (int i = 0; i < count; ++i) {
        std::snprintf(part, sizeof part, "%08X", words[i]);
        *text += part;
    }
    std::snprintf(part, sizeof part, ":%04X", static_cast<unsigned>(port) & 0xffff);
    *text += part;
    return true;
}

// The inode of the socket whose own end is `local` and other end `remote`, from the kernel's
// tables of TCP sockets (columns: sl local_address rem_address st ... uid timeout inode);
// 0 when there is none.
unsigned long SocketInode(const std::string& local, const std::string& remote, bool v6) {
    std::ifstream table(v6 ? "/proc/net/tcp6" : "/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, own, other, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        fields >> slot >> own >> other >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (fields && own == local && other == remote) return inode;
    }
    return 0;
}

}  // namespace

int FindConnectionSocket(std::string_view local_address, int local_port, std::string_view remote_address,
                         int remote_port) {
    std::string local, remote;
    if (!TableText(local_address, local_port, &local) || !TableText(remote_address, remote_port, &remote)) return -1;
    const unsigned long inode = SocketInode(local, remote, local.size() > 13);
    if (inode == 0) return -1;
    // Descriptors are told apart by what they link to, never by using them: the others
    // belong to other threads, which may close them meanwhile.
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    const int own = dirfd(folder);
    int found = -1;
    char link[64];
    while (dirent* entry = readdir(folder)) {
        int fd = -1;
        const std::string_view name = entry->d_name;
        auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), fd);
        if (ec != std::errc() || end != name.data() + name.size() || fd == own) continue;
        const ssize_t length = readlinkat(own, entry->d_name, link, sizeof link);
        if (length > 0 && std::string_view(link, static_cast<size_t>(length)) == wanted) {
            found = fd;
            break;
        }
    }
    closedir(folder);
    return found;
}

bool CutConnection(int fd) {
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0 || dup3(null, fd, O_CLOEXEC) < 0) {
        if (null >= 0) close(null);
        shutdown(fd, SHUT_RDWR);
        return false;
    }
    close(null);
    return true;
}

}  // namespace web
