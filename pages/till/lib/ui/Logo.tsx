/** The product mark and name, as on the start page. */
export function Logo({ href }: { href?: string }) {
  const content = (
    <>
      <svg className="logo-mark" width="32" height="32" viewBox="0 0 32 32" aria-hidden="true">
        <rect width="32" height="32" rx="9" fill="#05cc6f" />
        <path d="M13 8h6v5h5v6h-5v5h-6v-5H8v-6h5z" fill="#ffffff" />
      </svg>
      <span className="logo-word">
        Quorvia <span>Pharmacy</span>
      </span>
    </>
  );
  return href ? (
    <a className="logo" href={href}>
      {content}
    </a>
  ) : (
    <div className="logo">{content}</div>
  );
}
