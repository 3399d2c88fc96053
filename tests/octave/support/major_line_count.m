function count = major_line_count(log)
  % The number of major iteration lines in the text of a log: a line of
  % four counts, the residual and more, that ends with the label in
  % parentheses (the crash log's lines have no label).
  line = '(^|\n) *\d+ +\d+ +\d+ +\d+ \d\.\d{4}e[-+]\d+ [^\n]*\)(?=\n)';
  count = numel(regexp(log, line, 'match'));
end
