#include "romtally/MappedFile.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace trelvin::romtally {

namespace {

// The one mapping the fault handler watches (the tool maps one input).
char* volatile g_base = nullptr;
volatile size_t g_length = 0;  // whole pages
volatile size_t g_pageSize = 4096;
volatile sig_atomic_t g_cut = 0;

// A page of the mapping past the end of a file that was cut short raises
// SIGBUS. Such pages (and every one after them) are replaced by zero pages
// and the cut is noted: the pass goes on over zeros, and the caller, which
// checks Cut() after each pass, gives up cleanly instead of dying with a
// torn output.
void OnBusError(int signal, siginfo_t* info, void*) {
    char* const base = g_base;
    char* const address = static_cast<char*>(info->si_addr);
    if (base && address >= base && address < base + g_length) {
        const uintptr_t page = reinterpret_cast<uintptr_t>(address) & ~(uintptr_t{g_pageSize} - 1);
        const size_t rest = static_cast<size_t>(base + g_length - reinterpret_cast<char*>(page));
        if (::mmap(reinterpret_cast<void*>(page), rest, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            g_cut = 1;
            return;
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

MappedFile::MappedFile(std::FILE* file) {
    struct stat status {};
    if (::fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        static_cast<uint64_t>(status.st_size) > SIZE_MAX)
        return;
    const size_t size = static_cast<size_t>(status.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fileno(file), 0);
    if (data == MAP_FAILED) return;
    ::madvise(data, size, MADV_SEQUENTIAL);

    const long page = ::sysconf(_SC_PAGESIZE);
    g_pageSize = page > 0 ? static_cast<size_t>(page) : 4096;
    g_length = (size + g_pageSize - 1) / g_pageSize * g_pageSize;
    g_cut = 0;
    g_base = static_cast<char*>(data);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);

    data_ = static_cast<char*>(data);
    size_ = size;
}

MappedFile::~MappedFile() {
    if (!data_) return;
    g_base = nullptr;
    ::signal(SIGBUS, SIG_DFL);
    ::munmap(data_, size_);
}

bool MappedFile::Cut() const { return g_cut != 0; }

}  // namespace trelvin::romtally
