[ The same data, trees and commands written with Unix (LF), Windows (CR LF) and old
  Macintosh (CR) line breaks read alike: an output comment over two lines, taxon names
  wrapped onto the next line, an interleaved matrix (whose blocks end at line breaks), a
  translation table and a tree description over two lines, and a command block. ]
execute line_breaks/unix.nex;
execute line_breaks/windows.nex;
execute line_breaks/mac.nex;
quit;
