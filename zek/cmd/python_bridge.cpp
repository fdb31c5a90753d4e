// The Windows program has no interpreter to embed: python_bridge_none.cpp.
#ifndef _WIN32
#define PY_SSIZE_T_CLEAN
// The interpreter's library is loaded when Python is first used: it is
// large, and loading it cost more than the rest of the program's start-up.
// Every entry point and object of its interface used here is reached through
// a pointer that the loading fills: each function named below stands for a
// pointer to it while the interface's header is read and in this file (its
// declaration declares the pointer).  Names the file comes to use that are
// missing here stay undefined symbols, and the program does not link.
#define ZEK_PYTHON_FUNCTIONS(X)                                                                              \
    X(PyConfig_Clear)                                                                                        \
    X(PyConfig_InitPythonConfig)                                                                             \
    X(PyDict_DelItemString)                                                                                  \
    X(PyDict_GetItemString)                                                                                  \
    X(PyDict_New)                                                                                            \
    X(PyDict_SetItemString)                                                                                  \
    X(PyErr_Clear)                                                                                           \
    X(PyErr_ExceptionMatches)                                                                                \
    X(PyErr_Fetch)                                                                                           \
    X(PyErr_NoMemory)                                                                                        \
    X(PyErr_NormalizeException)                                                                              \
    X(PyErr_Occurred)                                                                                        \
    X(PyErr_Print)                                                                                           \
    X(PyErr_SetInterrupt)                                                                                    \
    X(PyErr_SetString)                                                                                       \
    X(PyEval_GetBuiltins)                                                                                    \
    X(PyFile_WriteObject)                                                                                    \
    X(PyFile_WriteString)                                                                                    \
    X(PyImport_AddModule)                                                                                    \
    X(PyImport_AppendInittab)                                                                                \
    X(PyImport_ImportModule)                                                                                 \
    X(PyList_New)                                                                                            \
    X(PyLong_AsLong)                                                                                         \
    X(PyLong_FromLong)                                                                                       \
    X(PyModule_Create2)                                                                                      \
    X(PyModule_GetDict)                                                                                      \
    X(PyObject_GetAttrString)                                                                                \
    X(PyPreConfig_InitPythonConfig)                                                                          \
    X(PyRun_FileExFlags)                                                                                     \
    X(PyRun_StringFlags)                                                                                     \
    X(PyStatus_Exception)                                                                                    \
    X(PySys_GetObject)                                                                                       \
    X(PyUnicode_DecodeFSDefault)                                                                             \
    X(PyUnicode_DecodeUTF8)                                                                                  \
    X(PyUnicode_FromString)                                                                                  \
    X(Py_FinalizeEx)                                                                                         \
    X(Py_InitializeFromConfig)                                                                               \
    X(Py_IsInitialized)                                                                                      \
    X(Py_PreInitialize)                                                                                      \
    X(_PyArg_ParseTuple_SizeT)                                                                               \
    X(_Py_Dealloc)
#define PyConfig_Clear (*zekPy_PyConfig_Clear)
#define PyConfig_InitPythonConfig (*zekPy_PyConfig_InitPythonConfig)
#define PyDict_DelItemString (*zekPy_PyDict_DelItemString)
#define PyDict_GetItemString (*zekPy_PyDict_GetItemString)
#define PyDict_New (*zekPy_PyDict_New)
#define PyDict_SetItemString (*zekPy_PyDict_SetItemString)
#define PyErr_Clear (*zekPy_PyErr_Clear)
#define PyErr_ExceptionMatches (*zekPy_PyErr_ExceptionMatches)
#define PyErr_Fetch (*zekPy_PyErr_Fetch)
#define PyErr_NoMemory (*zekPy_PyErr_NoMemory)
#define PyErr_NormalizeException (*zekPy_PyErr_NormalizeException)
#define PyErr_Occurred (*zekPy_PyErr_Occurred)
#define PyErr_Print (*zekPy_PyErr_Print)
#define PyErr_SetInterrupt (*zekPy_PyErr_SetInterrupt)
#define PyErr_SetString (*zekPy_PyErr_SetString)
#define PyEval_GetBuiltins (*zekPy_PyEval_GetBuiltins)
#define PyFile_WriteObject (*zekPy_PyFile_WriteObject)
#define PyFile_WriteString (*zekPy_PyFile_WriteString)
#define PyImport_AddModule (*zekPy_PyImport_AddModule)
#define PyImport_AppendInittab (*zekPy_PyImport_AppendInittab)
#define PyImport_ImportModule (*zekPy_PyImport_ImportModule)
#define PyList_New (*zekPy_PyList_New)
#define PyLong_AsLong (*zekPy_PyLong_AsLong)
#define PyLong_FromLong (*zekPy_PyLong_FromLong)
#define PyModule_Create2 (*zekPy_PyModule_Create2)
#define PyModule_GetDict (*zekPy_PyModule_GetDict)
#define PyObject_GetAttrString (*zekPy_PyObject_GetAttrString)
#define PyPreConfig_InitPythonConfig (*zekPy_PyPreConfig_InitPythonConfig)
#define PyRun_FileExFlags (*zekPy_PyRun_FileExFlags)
#define PyRun_StringFlags (*zekPy_PyRun_StringFlags)
#define PyStatus_Exception (*zekPy_PyStatus_Exception)
#define PySys_GetObject (*zekPy_PySys_GetObject)
#define PyUnicode_DecodeFSDefault (*zekPy_PyUnicode_DecodeFSDefault)
#define PyUnicode_DecodeUTF8 (*zekPy_PyUnicode_DecodeUTF8)
#define PyUnicode_FromString (*zekPy_PyUnicode_FromString)
#define Py_FinalizeEx (*zekPy_Py_FinalizeEx)
#define Py_InitializeFromConfig (*zekPy_Py_InitializeFromConfig)
#define Py_IsInitialized (*zekPy_Py_IsInitialized)
#define Py_PreInitialize (*zekPy_Py_PreInitialize)
#define _PyArg_ParseTuple_SizeT (*zekPy__PyArg_ParseTuple_SizeT)
#define _Py_Dealloc (*zekPy__Py_Dealloc)

#include <Python.h>

#include "zek/cmd/python_bridge.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

#include "zek/io/aux_output.h"
#include "zek/io/hooks.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"

// The interface's objects used here, reached the same way (their uses
// only: the header declares them as they are).
#define ZEK_PYTHON_OBJECTS(X) X(PyExc_RuntimeError) X(PyExc_SystemExit) X(_Py_NoneStruct)
PyObject** zekPy_PyExc_RuntimeError = nullptr;
PyObject** zekPy_PyExc_SystemExit = nullptr;
PyObject* zekPy__Py_NoneStruct = nullptr;
#define PyExc_RuntimeError (*zekPy_PyExc_RuntimeError)
#define PyExc_SystemExit (*zekPy_PyExc_SystemExit)
#undef Py_None
#define Py_None (zekPy__Py_NoneStruct)

namespace {

// Loads the interpreter's library (once; its symbols global, for the
// extension modules Python imports) and takes every entry point.  False,
// with the reason in *why, when it cannot.
bool loadPython(std::string* why) {
    static bool tried = false, loaded = false;
    static std::string failure;
    if (!tried) {
        tried = true;
        void* lib = dlopen(ZEK_PYTHON_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
        bool all = lib != nullptr;
#define ZEK_PYTHON_TAKE(name)                                                                                \
    if (all) all = (zekPy_##name = reinterpret_cast<decltype(zekPy_##name)>(dlsym(lib, #name))) != nullptr;
        ZEK_PYTHON_FUNCTIONS(ZEK_PYTHON_TAKE)
        ZEK_PYTHON_OBJECTS(ZEK_PYTHON_TAKE)
#undef ZEK_PYTHON_TAKE
        if (!all) {
            const char* e = dlerror();
            failure = e != nullptr ? e : "an entry point is missing";
        }
        loaded = all;
    }
    *why = failure;
    return loaded;
}

// Whether the interpreter runs (false while its library is not loaded).
bool interpreterRunning() {
    return zekPy_Py_IsInitialized != nullptr && Py_IsInitialized();
}

constexpr int kModuleNameSize = 32;      // name buffer, NUL included (the script must fit)
constexpr int kStartupScriptSize = 1024; // the start-up script, NUL included
constexpr uint32_t kGeneratedTextSize = 32768;

char gModuleNameBuf[kModuleNameSize];
const char* g_moduleName = nullptr; // gModuleNameBuf, or null
bool g_pythonInitialized = false;
bool g_executingPythonBlock = false;
bool gInittabAdded = false; // the module is registered with the interpreter's built-ins
int gRunDepth = 0;          // nesting of Python code running now
int gCommandDepth = 0;      // program commands that running Python code started (vorn.cmd)
ResizText* gGeneratedTextBuf = nullptr;
PythonHooks gHooks{};

// Counts one level of running Python code for the lifetime of the object.
struct RunGuard {
    RunGuard() { ++gRunDepth; }
    ~RunGuard() { --gRunDepth; }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
};

// The start-up script: the module name goes where %1$s stands.  A lone "\n"
// on the error stream goes on as " \n" so that it is not taken for a blank
// line.  write returns the number of characters taken, as files do.
constexpr const char* kStartupScript = "import sys\n"
                                       "import %1$s\n"
                                       "class StdioCatcher:\n"
                                       "    def __init__(self, prefix=None, isError=False):\n"
                                       "        self.prefix = prefix\n"
                                       "        self.isError = isError\n"
                                       "        self.lineEnded = True\n"
                                       "    def write(self, text):\n"
                                       "        count = len(text)\n"
                                       "        if not text:\n"
                                       "            return 0\n"
                                       "        if self.isError and text == '\\n':\n"
                                       "            %1$s.out(' \\n')\n"
                                       "            self.lineEnded = True\n"
                                       "            return count\n"
                                       "        if self.prefix:\n"
                                       "            ended = text.endswith('\\n')\n"
                                       "            if ended:\n"
                                       "                text = text[:-1]\n"
                                       "            text = text.replace('\\n', '\\n' + self.prefix)\n"
                                       "            if self.lineEnded:\n"
                                       "                text = self.prefix + text\n"
                                       "            if ended:\n"
                                       "                text += '\\n'\n"
                                       "            self.lineEnded = ended\n"
                                       "        %1$s.out(text)\n"
                                       "        return count\n"
                                       "    def flush(self):\n"
                                       "        pass\n"
                                       "sys.stdout = StdioCatcher('[python] ')\n"
                                       "sys.stderr = StdioCatcher('[python-error] ', True)\n"
                                       "sys.stdin = None\n";

// Writes text through the output layer piece by piece (myprintf would cut
// long text).  The bytes the output engine reserves (1 to 4) become blanks.
void writeOutput(const char* text) {
    std::string clean(text);
    for (char& c : clean)
        if (c >= 1 && c <= 4) c = ' ';
    myputs(clean.c_str());
}

PyObject* raiseRuntimeError(const char* text) {
    PyErr_SetString(PyExc_RuntimeError, text);
    return nullptr;
}

// Runs text as commands through the program's hook; the loop result, or 1
// when the program installed none.
int executeCommands(ResizText* text) {
    if (gHooks.executeCommandText == nullptr) return 1;
    return gHooks.executeCommandText(text);
}

// ---- module functions -----------------------------------------------------

PyObject* python_appcmd(PyObject*, PyObject* args) {
    const char* text = nullptr;
    if (!PyArg_ParseTuple(args, "s", &text)) return nullptr;
    RunGuard guard;
    clearStatusText();
    myputs("\n");
    myputs(gHooks.promptText != nullptr ? gHooks.promptText() : "");
    writeOutput(text);
    myputs("\n");

    ResizText* commands = createResizText(0, false);
    if (commands == nullptr || appendResizText(commands, text, 0) != 0) {
        destroyResizText(commands);
        return PyErr_NoMemory();
    }
    ++gCommandDepth;
    int result = executeCommands(commands);
    --gCommandDepth;
    destroyResizText(commands);
    if (result != 0) return raiseRuntimeError("Error in Python script");
    Py_RETURN_NONE;
}

PyObject* python_appvar(PyObject*, PyObject* args) {
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
    RunGuard guard;
    PythonVarValue value;
    if (gHooks.getVariable == nullptr || gHooks.getVariable(name, &value) != 0) {
        std::string message = std::string("Requested variable '") + name + "' is unknown.\n";
        writeOutput(message.c_str());
        Py_RETURN_NONE;
    }
    switch (value.kind) {
    case PythonVarValue::kInteger:
        return PyLong_FromLong(value.integer);
    case PythonVarValue::kStringList: {
        PyObject* list = PyList_New(Py_ssize_t(value.strings.size()));
        if (list == nullptr) return nullptr;
        for (size_t i = 0; i < value.strings.size(); ++i) {
            // Labels read from a file may be in another encoding: keep the
            // bytes (surrogate escapes) rather than failing.
            const std::string& s = value.strings[i];
            PyObject* item = PyUnicode_DecodeUTF8(s.data(), Py_ssize_t(s.size()), "surrogateescape");
            if (item == nullptr) {
                Py_DECREF(list);
                return nullptr;
            }
            PyList_SET_ITEM(list, Py_ssize_t(i), item); // steals item
        }
        return list;
    }
    case PythonVarValue::kNone:
        break;
    }
    Py_RETURN_NONE;
}

PyObject* python_out(PyObject*, PyObject* args) {
    const char* text = nullptr;
    if (!PyArg_ParseTuple(args, "s", &text)) return nullptr;
    writeOutput(text);
    Py_RETURN_NONE;
}

PyObject* python_begin(PyObject*, PyObject*) {
    gGeneratedTextBuf = destroyResizText(gGeneratedTextBuf);
    gGeneratedTextBuf = createResizText(kGeneratedTextSize, false);
    if (gGeneratedTextBuf == nullptr) return PyErr_NoMemory();
    Py_RETURN_NONE;
}

PyObject* python_add(PyObject*, PyObject* args) {
    const char* text = nullptr;
    if (!PyArg_ParseTuple(args, "s", &text)) return nullptr;
    if (gGeneratedTextBuf == nullptr)
        return raiseRuntimeError("add: no command text was begun (call begin first)");
    if (appendResizText(gGeneratedTextBuf, text, 0) != 0) return PyErr_NoMemory();
    Py_RETURN_NONE;
}

PyObject* python_end(PyObject*, PyObject* args) {
    if (gGeneratedTextBuf == nullptr) Py_RETURN_NONE;
    // The text leaves the global before it runs: commands it runs may begin
    // a text of their own.
    ResizText* text = gGeneratedTextBuf;
    gGeneratedTextBuf = nullptr;
    RunGuard guard;
    int flag = 0;
    int result = 1;
    if (!PyArg_ParseTuple(args, "i", &flag)) {
        PyErr_Clear();
    } else if (flag != 0 && gHooks.openEditorDocument != nullptr) {
        result = gHooks.openEditorDocument(text);
    } else {
        result = executeCommands(text);
    }
    destroyResizText(text);
    if (result == 0) Py_RETURN_NONE;
    return PyUnicode_FromString(result == 2 ? "Aborted" : "Terminated due to error");
}

PyMethodDef gMethods[] = {
    {"cmd", python_appcmd, METH_VARARGS, nullptr}, {"get", python_appvar, METH_VARARGS, nullptr},
    {"var", python_appvar, METH_VARARGS, nullptr}, {"out", python_out, METH_VARARGS, nullptr},
    {"begin", python_begin, METH_NOARGS, nullptr}, {"end", python_end, METH_VARARGS, nullptr},
    {"add", python_add, METH_VARARGS, nullptr},    {nullptr, nullptr, 0, nullptr},
};

// No documentation string; per-interpreter state none (-1: the module keeps
// its state in globals).
PyModuleDef gModuleDef = {
    PyModuleDef_HEAD_INIT, nullptr, nullptr, -1, gMethods, nullptr, nullptr, nullptr, nullptr};

PyObject* initModule() {
    return PyModule_Create(&gModuleDef); // interface version PYTHON_API_VERSION (1013)
}

// Starts the interpreter itself: UTF-8 mode, the locale and the signal
// handlers left as the program set them, no command-line parsing.
bool initializeInterpreter() {
    PyPreConfig preconfig;
    PyPreConfig_InitPythonConfig(&preconfig);
    preconfig.utf8_mode = 1;
    preconfig.configure_locale = 0;
    preconfig.coerce_c_locale = 0;
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer every Python object comes from malloc, where the
    // leak checker can see it: objects in the interpreter's own arenas hold
    // pointers the checker cannot follow, so an exit while a script still
    // runs would look like a leak.
    preconfig.allocator = PYMEM_ALLOCATOR_MALLOC;
#endif
    if (PyStatus_Exception(Py_PreInitialize(&preconfig))) return false;

    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    config.install_signal_handlers = 0;
    config.parse_argv = 0;
    config.buffered_stdio = 1;
    // PYTHONUNBUFFERED would make the interpreter switch the program's own C
    // streams to unbuffered, which throws away the input the console has
    // already read from a pipe.  The interpreter reads the variable while it
    // starts, whatever the configuration says, so it is hidden for that time.
    const char* unbuffered = std::getenv("PYTHONUNBUFFERED");
    std::string savedUnbuffered = unbuffered != nullptr ? unbuffered : "";
    if (unbuffered != nullptr) unsetenv("PYTHONUNBUFFERED");
    PyStatus status = Py_InitializeFromConfig(&config);
    if (unbuffered != nullptr) setenv("PYTHONUNBUFFERED", savedUnbuffered.c_str(), 1);
    PyConfig_Clear(&config);
    return !PyStatus_Exception(status);
}

// Prints the pending exception through sys.stderr and clears it; returns the
// script result.  SystemExit ends the script, not the program.
int reportPendingException() {
    if (!PyErr_ExceptionMatches(PyExc_SystemExit)) {
        PyErr_Print();
        return 1;
    }
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    int result = 1;
    PyObject* code = value != nullptr ? PyObject_GetAttrString(value, "code") : nullptr;
    if (code == nullptr) {
        PyErr_Clear();
    } else if (code == Py_None) {
        result = 0;
    } else if (PyLong_Check(code)) {
        long number = PyLong_AsLong(code);
        if (PyErr_Occurred()) PyErr_Clear();
        result = number == 0 ? 0 : 1;
    } else {
        // A message: shown on the error stream as Python shows it.
        PyObject* errStream = PySys_GetObject("stderr"); // borrowed
        if (errStream != nullptr && errStream != Py_None &&
            (PyFile_WriteObject(code, errStream, Py_PRINT_RAW) != 0 ||
             PyFile_WriteString("\n", errStream) != 0))
            PyErr_Clear();
    }
    Py_XDECREF(code);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return result;
}

// The namespace of __main__ (borrowed), or null.
PyObject* mainDict() {
    PyObject* main = PyImport_AddModule("__main__"); // borrowed
    return main != nullptr ? PyModule_GetDict(main) : nullptr;
}

// Runs the code of text in __main__; 0, or 1 after an exception.
int runInMain(const char* text) {
    PyObject* globals = mainDict();
    if (globals == nullptr) return reportPendingException();
    PyObject* result = PyRun_StringFlags(text, Py_file_input, globals, globals, nullptr);
    if (result == nullptr) return reportPendingException();
    Py_DECREF(result);
    return 0;
}

// The namespace for code about to run (a new reference), or null after an
// exception.  Code started at the top (the prompt, a command file) runs in
// __main__, whose names persist between runs; code started while other
// Python code runs (a script that runs a script) gets a fresh namespace of
// its own, named "__main__" with the built-ins, so that it cannot overwrite
// its caller's names.
PyObject* namespaceForRun() {
    PyObject* main = mainDict();
    if (main == nullptr) return nullptr;
    if (gRunDepth == 0) {
        Py_INCREF(main);
        return main;
    }
    PyObject* fresh = PyDict_New();
    if (fresh == nullptr) return nullptr;
    PyObject* builtins = PyEval_GetBuiltins(); // borrowed
    PyObject* name = PyUnicode_FromString("__main__");
    if (name == nullptr || builtins == nullptr ||
        PyDict_SetItemString(fresh, "__builtins__", builtins) != 0 ||
        PyDict_SetItemString(fresh, "__name__", name) != 0) {
        Py_XDECREF(name);
        Py_DECREF(fresh);
        return nullptr;
    }
    Py_DECREF(name);
    return fresh;
}

// Runs text in namespaceForRun's namespace; 0, or 1 after an exception.
int runInOwnNamespace(const char* text) {
    PyObject* globals = namespaceForRun();
    if (globals == nullptr) return reportPendingException();
    RunGuard guard;
    PyObject* result = PyRun_StringFlags(text, Py_file_input, globals, globals, nullptr);
    Py_DECREF(globals);
    if (result == nullptr) return reportPendingException();
    Py_DECREF(result);
    return 0;
}

} // namespace

void setPythonHooks(const PythonHooks& hooks) {
    gHooks = hooks;
}

void setPythonModuleName(const char* name) {
    if (name == nullptr) {
        g_moduleName = nullptr;
        return;
    }
    std::snprintf(gModuleNameBuf, sizeof gModuleNameBuf, "%s", name);
    g_moduleName = gModuleNameBuf;
}

const char* getPythonModuleName() {
    return g_moduleName;
}

bool pythonIsInitialized() {
    return g_pythonInitialized;
}

bool executingPythonBlock() {
    return g_executingPythonBlock;
}

bool pythonCodeRunning() {
    return gRunDepth > 0;
}

int startPython() {
    if (g_pythonInitialized) return 0;
    if (g_moduleName == nullptr)
        return zek_errorMsg(0, "A module name must be set using 'setPythonModuleName' before invoking the "
                               "Python system.");
    char script[kStartupScriptSize];
    int length = std::snprintf(script, sizeof script, kStartupScript, g_moduleName);
    if (length < 0 || length >= int(sizeof script))
        return zek_errorMsg(0, "Py_InitModule failed (%s).", g_moduleName);

    if (std::string why; !loadPython(&why))
        return zek_errorMsg(0, "The Python interpreter's library (%s) could not be loaded: %s",
                            ZEK_PYTHON_LIBRARY, why.c_str());
    if (!Py_IsInitialized()) {
        // The built-in module is registered once per process, before the
        // interpreter starts; the name lives in a static buffer.
        if (!gInittabAdded) {
            gModuleDef.m_name = g_moduleName;
            if (PyImport_AppendInittab(g_moduleName, initModule) != 0)
                return zek_errorMsg(0, "Py_InitModule failed (%s).", g_moduleName);
            gInittabAdded = true;
        }
        if (!initializeInterpreter()) return zek_errorMsg(0, "Py_InitModule failed (%s).", g_moduleName);
    }
    // An interpreter started elsewhere, before the module was registered,
    // cannot have it.
    if (gModuleDef.m_name == nullptr) return zek_errorMsg(0, "Py_InitModule failed (%s).", g_moduleName);
    PyObject* module = PyImport_ImportModule(gModuleDef.m_name);
    if (module == nullptr) {
        PyErr_Clear();
        return zek_errorMsg(0, "Py_InitModule failed (%s).", g_moduleName);
    }
    Py_DECREF(module);

    RunGuard guard;
    if (runInMain(script) != 0) return 1;
    // Ctrl-C must reach running Python code as KeyboardInterrupt.  The
    // interpreter raises it for a signal that has a Python handler; setting
    // that handler also installs the interpreter's own C handler, which is
    // replaced by the program's again at once: the program's handler passes
    // the interrupt on (interruptPython) while Python code runs.
    struct sigaction programHandler;
    sigaction(SIGINT, nullptr, &programHandler);
    int handlerSet = runInMain("import signal as _s\n_s.signal(_s.SIGINT, _s.default_int_handler)\ndel _s\n");
    sigaction(SIGINT, &programHandler, nullptr);
    if (handlerSet != 0) return 1;
    g_pythonInitialized = true;
    return 0;
}

bool interruptPython() {
    if (gRunDepth == 0 || !g_pythonInitialized) return false;
    PyErr_SetInterrupt(); // safe in a signal handler
    return gCommandDepth > 0;
}

int runPythonText(const char* text, bool block) {
    if (!g_pythonInitialized) return 1;
    bool wasBlock = g_executingPythonBlock;
    if (block) g_executingPythonBlock = true;
    int result = runInOwnNamespace(text);
    g_executingPythonBlock = wasBlock;
    return result;
}

int runPythonFile(FILE* file, const char* path) {
    if (!g_pythonInitialized || file == nullptr) return 1;
    PyObject* globals = namespaceForRun();
    if (globals == nullptr) return reportPendingException();

    // __file__ names the script while it runs, and only then.
    PyObject* previous = PyDict_GetItemString(globals, "__file__"); // borrowed
    Py_XINCREF(previous);
    PyObject* name = PyUnicode_DecodeFSDefault(path);
    if (name == nullptr || PyDict_SetItemString(globals, "__file__", name) != 0) {
        Py_XDECREF(name);
        Py_XDECREF(previous);
        Py_DECREF(globals);
        return reportPendingException();
    }
    Py_DECREF(name);

    int status;
    {
        RunGuard guard;
        PyObject* result = PyRun_FileExFlags(file, path, Py_file_input, globals, globals, 0, nullptr);
        if (result != nullptr) {
            Py_DECREF(result);
            status = 0;
        } else {
            status = reportPendingException();
        }
    }
    if (previous != nullptr) {
        PyDict_SetItemString(globals, "__file__", previous);
        Py_DECREF(previous);
    } else if (PyDict_DelItemString(globals, "__file__") != 0) {
        PyErr_Clear();
    }
    Py_DECREF(globals);
    return status;
}

void raisePythonException(const char* text) {
    if (gRunDepth > 0 && interpreterRunning()) PyErr_SetString(PyExc_RuntimeError, text);
}

void releaseGeneratedText() {
    if (gRunDepth == 0) gGeneratedTextBuf = destroyResizText(gGeneratedTextBuf);
}

void finalizePython() {
    if (gRunDepth > 0) return;
    if (interpreterRunning()) {
        Py_FinalizeEx();
        // Finalizing restores the interpreter's own table of built-in
        // modules: a later start registers the module again.
        gInittabAdded = false;
    }
    g_pythonInitialized = false;
    g_moduleName = nullptr;
    gGeneratedTextBuf = destroyResizText(gGeneratedTextBuf);
}

#endif // _WIN32
