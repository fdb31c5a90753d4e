#include "zek/numeric/numeric_libraries.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <type_traits>

#include "zek/io/messages.h"

namespace {

// The libraries by the names Debian's alternatives give them: LAPACK and
// BLAS (OpenBLAS or the reference ones) and the L-BFGS-B solver, which
// loads them too.
constexpr const char* kLapack = "liblapack.so.3";
constexpr const char* kBlas = "libblas.so.3";
constexpr const char* kLbfgsb = "liblbfgsb.so.0";

// The variables OpenBLAS reads for its number of threads when it loads, in
// the order it reads them.
constexpr const char* kThreadVariables[] = {"OPENBLAS_NUM_THREADS", "GOTO_NUM_THREADS", "OMP_NUM_THREADS"};

ZekNumericLibraries gLibraries{};
std::once_flag gOnce;
std::atomic<bool> gLoaded{false};

// Sets the thread variables to 1 while the libraries load, and puts back
// what the user had (subprocesses see the user's environment).
class OneBlasThread {
  public:
    OneBlasThread() {
        for (size_t i = 0; i < std::size(kThreadVariables); ++i) {
            const char* v = std::getenv(kThreadVariables[i]);
            had_[i] = v != nullptr;
            if (v != nullptr) saved_[i] = v;
            setenv(kThreadVariables[i], "1", 1);
        }
    }
    ~OneBlasThread() {
        for (size_t i = 0; i < std::size(kThreadVariables); ++i) {
            if (had_[i])
                setenv(kThreadVariables[i], saved_[i].c_str(), 1);
            else
                unsetenv(kThreadVariables[i]);
        }
    }
    OneBlasThread(const OneBlasThread&) = delete;
    OneBlasThread& operator=(const OneBlasThread&) = delete;

  private:
    bool had_[std::size(kThreadVariables)] = {};
    std::string saved_[std::size(kThreadVariables)];
};

template <typename F> bool take(void* handle, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(handle, name));
    return *out != nullptr;
}

#ifdef _WIN32
} // namespace

// The Windows program links LAPACK, BLAS and L-BFGS-B in (cross-built from
// source, with no BLAS threads of their own): the table holds their entry
// points and nothing is loaded.
extern "C" {
std::remove_pointer_t<ZekDsyevd> dsyevd_;
std::remove_pointer_t<ZekDgeevx> dgeevx_;
std::remove_pointer_t<ZekDgetrf> dgetrf_;
std::remove_pointer_t<ZekDgetri> dgetri_;
std::remove_pointer_t<ZekDgetrs> dgetrs_;
std::remove_pointer_t<ZekDgesdd> dgesdd_;
std::remove_pointer_t<ZekDgejsv> dgejsv_;
std::remove_pointer_t<ZekDgesvd> dgesvd_;
std::remove_pointer_t<ZekDnrm2> dnrm2_;
std::remove_pointer_t<ZekSetulb> setulb_;
std::remove_pointer_t<ZekFortranFlush> _gfortran_flush_i4;
}

namespace {

bool load(std::string*) {
    gLibraries = {dsyevd_, dgeevx_, dgetrf_, dgetri_, dgetrs_,           dgesdd_,
                  dgejsv_, dgesvd_, dnrm2_,  setulb_, _gfortran_flush_i4};
    return true;
}
#else
// Loads the three libraries and takes every entry point; the text of the
// first failure in *why.
bool load(std::string* why) {
    const OneBlasThread oneThread;
    void* lapack = dlopen(kLapack, RTLD_NOW | RTLD_LOCAL);
    void* blas = lapack != nullptr ? dlopen(kBlas, RTLD_NOW | RTLD_LOCAL) : nullptr;
    void* lbfgsb = blas != nullptr ? dlopen(kLbfgsb, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (lbfgsb == nullptr) {
        const char* e = dlerror();
        *why = e != nullptr ? e : "unknown error";
        return false;
    }
    ZekNumericLibraries& l = gLibraries;
    const bool all = take(lapack, "dsyevd_", &l.dsyevd) && take(lapack, "dgeevx_", &l.dgeevx) &&
                     take(lapack, "dgetrf_", &l.dgetrf) && take(lapack, "dgetri_", &l.dgetri) &&
                     take(lapack, "dgetrs_", &l.dgetrs) && take(lapack, "dgesdd_", &l.dgesdd) &&
                     take(lapack, "dgejsv_", &l.dgejsv) && take(lapack, "dgesvd_", &l.dgesvd) &&
                     take(blas, "dnrm2_", &l.dnrm2) && take(lbfgsb, "setulb_", &l.setulb);
    if (!all) {
        const char* e = dlerror();
        *why = e != nullptr ? e : "a routine is missing";
        return false;
    }
    take(lbfgsb, "_gfortran_flush_i4", &l.fortranFlush);
    // An OpenBLAS that ignored the variables: one thread, and its pool
    // ended (other BLAS libraries lack both functions).
    using SetThreads = void (*)(int);
    using Shutdown = int (*)();
    SetThreads setThreads = nullptr;
    Shutdown shutdown = nullptr;
    take(blas, "openblas_set_num_threads", &setThreads);
    take(blas, "blas_thread_shutdown_", &shutdown);
    if (setThreads != nullptr) setThreads(1);
    if (shutdown != nullptr) shutdown();
    return true;
}
#endif

} // namespace

const ZekNumericLibraries* zek_numericLibraries() {
    std::call_once(gOnce, [] {
        std::string why;
        if (load(&why))
            gLoaded.store(true, std::memory_order_release);
        else
            errorMsg(0, "The linear-algebra libraries (LAPACK, BLAS and L-BFGS-B) could not be loaded: %s",
                     why.c_str());
    });
    return gLoaded.load(std::memory_order_acquire) ? &gLibraries : nullptr;
}

bool zek_numericLibrariesLoaded() {
    return gLoaded.load(std::memory_order_acquire);
}
