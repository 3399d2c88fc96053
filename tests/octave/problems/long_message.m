function text = long_message(count)
  % A message of count characters whose every tenth character tells its
  % place: "........10........20" and so on.
  text = repmat('.', 1, count);
  for k = 10:10:count
    tag = sprintf('%d', k);
    text(k - numel(tag) + 1:k) = tag;
  end
end
