[ The commands of this case are in hompart_errors.stdin: every refusal of
  HomPart, each leaving the exclusions and the settings as they were, and
  characters in no subset excluded only while the test runs. ]
