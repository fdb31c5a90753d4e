// The ToNEXUS command and its readers of foreign data files.
//
// Every reader reads the active input (the foreign file) from its start and
// appends NEXUS text to the buffer it is given; it returns 0 on success, or
// non-zero after reporting the error itself.  Readers take their settings
// from `imprt`; the MEGA reader also sets its MEGA fields.  While a reader
// runs, NEXUS comments are not recognised (brackets are ordinary characters)
// and underscores are kept as they stand in the file.
#pragma once

#include <cstddef>

struct ResizText;

// The command handler: 0 success; 1 failure (reported).  Chosen from a
// menu, the Import dialog sets the options and the file, and the converted
// text goes to a new editor window.
int importFile();
// The graphical builds set the function that opens a converted text in a
// new untitled editor window (0, or 1 when it cannot): a conversion that
// names no output file goes there.  Without one (the console), a missing
// `toFile` is an error.
void setImportEditorDestination(int (*openInEditor)(ResizText* text));

int importPhylip(ResizText* text);   // PHYLIP and relaxed PHYLIP
int importFasta(ResizText* text);    // FASTA
int importPIR(ResizText* text);      // NBRF/PIR
int importGCG(ResizText* text);      // GCG MSF
int importHennig(ResizText* text);   // Hennig86
int importText(ResizText* text);     // tab-delimited and simple text
int importMega(ResizText* text);     // MEGA
int importFreqpars(ResizText* text); // FREQPARS allele frequencies

// ---- shared by the readers ----------------------------------------------------

// The name of a format (an ImportFormat) as the header comment gives it.
const char* importFormatName(int format);

// Error 902 (the file does not fit the format) with the fromFile path and
// formatName.  Returns 1.
int importMismatchError(const char* formatName);
// Error 114: the input ended inside the data.  Returns 1.
int importEofError();
// Error 308: invalid state symbol for taxon and character (both from 1).  Returns 1.
int importStateError(int symbol, int taxon, int character);
// Error 906: a row of another length than the block's first row.  Returns 1.
int importRowLengthError(int row, const char* label, int count, bool interleaved, int firstCount);

// Reads the next word of the active input after blanks, tabs and line ends:
// the characters up to the next blank, tab or line end, quotes and
// punctuation included, at most size - 1 of them (the rest of a longer word
// is dropped); a word that begins with a single quote is read as a quoted
// token instead (blanks allowed, '' a quote) when quotes is set.  1 read; 0 at the end of the
// input; -1 after an error (an unterminated quote, reported).
int readImportWord(char* word, int size, bool quotes = true);

// The label in NEXUS form (nexusizeString) into dst.
char* importLabel(const char* label, char* dst, size_t size);

// Appends the FORMAT line of the text, MEGA and FASTA readers (from
// "\tFormat datatype=" through "\tMatrix\n").  symbols: the symbol list of
// standard data (may be null); withMatchAndInterleave: the text and MEGA
// readers also declare the match symbol and the interleave flag.
void appendImportFormatLine(ResizText* text, const char* symbols, bool withMatchAndInterleave);

// While alive: NEXUS comments are not recognised and underscores are kept;
// both settings come back at the end of the scope.
class ImportTokenizerScope {
  public:
    ImportTokenizerScope();
    ~ImportTokenizerScope();
    ImportTokenizerScope(const ImportTokenizerScope&) = delete;
    ImportTokenizerScope& operator=(const ImportTokenizerScope&) = delete;

  private:
    int comments_;
    int underscores_;
    int nexusInput_;
    int parsingBlock_;
};

// The refill function FreqPars data lines are read through (see
// fortran_format.h): the next line of the active input cut or padded with
// blanks to `width`.  0; 10 at the end of the input; 24 when the line buffer
// cannot grow.
int loadNewInputLine(char** record, unsigned* length, unsigned width);
