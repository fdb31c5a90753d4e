// The texts of numbered messages that more than one place reports, by number.
//
// A text reported from one place only stays at that call; once a second
// place reports it, it moves here, so the two can never drift apart.  The
// entries are format strings for errorMsg/warningMsg (the part after the first
// TAB is the explanation).  Unnumbered texts (reported as number 0) follow,
// named by what they say.
#pragma once

// showFileError in messages.cpp reports error 102 from its own literal with these same words, so a
// change of wording has to be made in both places.
inline constexpr char kMsg102[] =
    "Cannot find file \"%s\"\tMake sure the filename has been specified correctly (including upper- vs. "
    "lower-case on operating systems where case is important in filenames).";
inline constexpr char kMsg111[] = "Unterminated quote.\tMake sure quotes are balanced.";
// Takes the block name first, then the command. Both are strings, so swapped arguments compile and
// print a wrong sentence.
inline constexpr char kMsg112[] = "Unrecognized command in %s block: \"%s\".\tIf the command is valid for "
                                  "the current block and it is spelled correctly, look for problems earlier "
                                  "in the file, such as an unterminated block (missing 'End;').";
inline constexpr char kMsg113[] = "End-of-file encountered while skipping for '%s'.\tThis error is sometimes "
                                  "caused by an unclosed comment or other formatting problems.";
inline constexpr char kMsg114[] = "Unexpected end-of-file was encountered.\tMake sure the file format is "
                                  "correct for the current operation.";
inline constexpr char kMsg118[] = "Unexpected semicolon (;).\tCheck input formatting carefully (e.g., verify "
                                  "that the number of items supplied for a list is correct).";
// The found item is a whole token, where kMsg122 takes a single character. errorMsg formats before
// it splits at the first TAB, so a token that itself holds a TAB would end the message there and
// push the rest into the explanation.
inline constexpr char kMsg119[] =
    "Expecting semicolon (;), found \"%s\".\tCheck input formatting carefully (e.g., verify that the number "
    "of items supplied for a list is correct, ensure that tokens containing spaces or special characters are "
    "quoted, etc.).";
// The expected character comes first. A found value of '\0' ends the formatted text early: with
// ';' expected, it reads "Expecting ';', found '" and stops there.
inline constexpr char kMsg122[] = "Expecting '%c', found '%c'.";
inline constexpr char kMsg129[] = "No file name was specified.\tThe current command was expecting "
                                  "specification of a file name, but none was found.";
inline constexpr char kMsg202[] = "Expecting double-quotes (\") found '%c'.\tEnclose the token within "
                                  "quotes, and make sure that quotes are balanced.";
inline constexpr char kMsg203[] = "Expecting colon (:) found '%c'.\tIt is possible that this is a downstream "
                                  "effect of an earlier formatting mistake.";
// kMsg207, kMsg208 and kMsg332 take the same two strings in the same order, what kind of format it
// is and then the name given, so a call can switch between them without touching its arguments.
inline constexpr char kMsg207[] =
    "%s format \"%s\" is unknown.\tCheck command syntax, including presence of any required equal (=) sign.";
// There is no TAB here, so errorMsg prints no explanation unless setErrorExplanation has
// registered one for the number it is reported under.
inline constexpr char kMsg208[] = "%s format \"%s\" is unknown; command skipped.";
inline constexpr char kMsg211[] = "Unexpected equal sign (possibly due to missing right parenthesis).";
inline constexpr char kMsg301[] = "'NTax' specification missing or invalid.\tCheck the 'Dimensions' command, "
                                  "and make sure it is not missing or misplaced.";
// Takes a character and then two int values, taxon before character. The numbers are printed as
// passed, so a caller holding zero-based indexes has to add 1, or the first taxon is reported as
// "taxon 0".
inline constexpr char kMsg308[] =
    "Invalid character state '%c' for taxon %d character %d.\tIn addition to use of an undefined "
    "character-state symbol, other common causes of this error include incorrect specification of number of "
    "taxa or characters, or failure to specify interleaved input format.";
// The string says which setting already uses the character; the character itself follows as the
// second argument.
inline constexpr char kMsg316[] =
    "The \"%s\" character '%c' may not be included in the SYMBOLS list.\tDelete the character from the list "
    "of symbols (and make sure the list is embedded in double quotes).";
// The limit comes from the caller, so this text stays right when the limit changes.
inline constexpr char kMsg319[] =
    "The maximum number of character-state symbols (including the 'gap' symbol if any) is %d.";
// The TAB at the end makes the explanation an empty string rather than null. showErrorMsg then
// still prints the explanation line, which adds a line break that a text without a TAB doesn't
// get.
inline constexpr char kMsg330[] =
    "%s block is not allowed unless an active DATA (or TAXA/CHARACTERS) block exists.\t";
inline constexpr char kMsg331[] =
    "A %s block is not allowed unless an active DATA or TAXA block exists.\tMake sure that a DATA or TAXA "
    "block precedes this one, and that its name is not misspelled or commented out.";
inline constexpr char kMsg332[] = "%s format \"%s\" is ambiguous.";
inline constexpr char kMsg333[] = "Current settings do not allow all-digit character or taxon names.";
// The first argument opens the sentence, so it needs its capital letter: "Taxon" and "Homo" give:
// Taxon name "Homo" is unrecognized.
inline constexpr char kMsg406[] = "%s name \"%s\" is unrecognized.";
// Takes the typed text instead of a number, because input that failed to parse has no numeric
// value to print.
inline constexpr char kMsg408[] = "Character number \"%s\" is invalid.";
inline constexpr char kMsg410[] = "Range of characters is not valid.";
inline constexpr char kMsg413[] = "Character weight \"%s\" is not valid.";
inline constexpr char kMsg434[] = "REMAINDER is not allowed in this context.";
inline constexpr char kMsg435[] = "No character-data are available for the current analysis.\tApparently, "
                                  "you have excluded all characters, intentionally or otherwise.";
inline constexpr char kMsg503[] = "You must request stepwise addition, branch swapping or both.";
inline constexpr char kMsg504[] = "There are no trees in memory from which to start branch swapping.\tYou "
                                  "must use one of the other options for getting a starting tree.";
inline constexpr char kMsg505[] = "Invalid tree identifier(s) for starting tree(s).";
inline constexpr char kMsg512[] =
    "'Enforce constraints' option requested but no constraints have been defined.";
inline constexpr char kMsg520[] = "You must specify a value for 'NChuck' if 'ChuckScore' is nonzero.";
inline constexpr char kMsg539[] =
    "The number of classes for the tree-score frequency distribution must be greater than 1.";
inline constexpr char kMsg543[] =
    "Options for keeping suboptimal trees ('Keep') and saving of no more than N trees with scores greater "
    "than or equal to X ('ChuckScore' 'NChuck') are incompatible.";
// The full stop is part of the text, so the argument must not bring its own.
inline constexpr char kMsg554[] = "Convexity constraints are not permitted with %s.";
inline constexpr char kMsg565[] = "Search not performed due to absence of character data (possibly because "
                                  "all characters have been excluded).";
inline constexpr char kMsg701[] =
    "Trees were saved as unrooted but some characters are now directed.\tEither root the trees before "
    "issuing this command, or change character-type assignments so that all characters are undirected.";
inline constexpr char kMsg711[] = "Constraint \"%s\" has not been defined.";
// The option comes first and the command second, the reverse of the outer-to-inner order in
// kMsg112.
inline constexpr char kMsg712[] = "Unrecognized option \"%s\" in \"%s\" command.";
inline constexpr char kMsg720[] = "Tree description is invalid.\tCheck the syntax carefully.";
inline constexpr char kMsg724[] = "Ancestor function is not valid.";
inline constexpr char kMsg725[] = "Unbalanced or missing parentheses in user-tree specification.";
inline constexpr char kMsg726[] = "Ancestor \"%s\" in ancestor function is not valid.";
inline constexpr char kMsg729[] = "You cannot mix rooted and unrooted trees.";
inline constexpr char kMsg738[] = "No filter is in effect.";
inline constexpr char kMsg742[] = "No user-input branch lengths are available for midpoint rooting.";
inline constexpr char kMsg754[] =
    "Optimality criterion must be 'Distance' when no character data are supplied.";
// The model used instead is named before any TAB. That matters if this goes to warningMsg, which
// prints the message part and drops the explanation.
inline constexpr char kMsg763[] =
    "VORN does not support generation of unlabelled trees (option provided only for compatibility with "
    "COMPONENT). Equiprobable model will be used instead.";
inline constexpr char kMsg764[] = "VORN does not support 'NTax' in TREES block (option provided only for "
                                  "compatibility with COMPONENT); value is ignored.";
// The weight is passed as text and echoed as given: "-2" ends the line with "nonnegative: -2".
// Passing a number to this %s is undefined behaviour.
inline constexpr char kMsg770[] = "Tree weight must be nonnegative: %s";
inline constexpr char kMsg771[] = "Value specified in tree weight (\"%s\") is invalid.";
// The slash belongs to the format, so pass the numerator alone: "3" is shown as "3/".
inline constexpr char kMsg772[] = "Missing tree-weight denominator in fraction starting with \"%s/\".";
inline constexpr char kMsg775[] = "Range of taxa is not allowed in this context (following taxon-set name).";
inline constexpr char kMsg844[] = "Character partition \"%s\" has not been defined.";
inline constexpr char kMsg920[] =
    "Output to main window is suppressed but no score file was specified either.";

// finishLogCommandHandling reports this under number 0 when default mode meets an existing log
// file and keepExisting is set. The label is then "Error: " without a number.
inline constexpr char kMsgFileNotReplaced[] =
    "File \"%s\" already exists and was not replaced (replace=no was given).";
inline constexpr char kMsgScoresNotAvailable[] =
    "Tree scores under the current optimality criterion are not available yet.";
inline constexpr char kMsgNoStartTreeCompatible[] =
    "No starting tree is compatible with the constraints; no search was done.";
// %u needs an unsigned int and prints it unchanged, so a zero-based tree index has to be raised by
// 1 first.
inline constexpr char kMsgStartTreeLacksTaxa[] =
    "Tree %u does not hold every taxon and cannot start the search.";
